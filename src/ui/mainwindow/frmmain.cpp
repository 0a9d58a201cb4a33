#include "frmmain.h"

#include "app/base/advancedmode.h"
#include "app/gui/dynamicorientation.h"
#include "app/gui/menucornerwidget.h"
#include "app/gui/thememanager.h"
#include "controller/axes.h"
#include "controller/cncerror.h"
#include "controller/cncinfo.h"
#include "controller/cncparserstate.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "gcode/bounds.h"
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/gcodeprogram.h"
#include "gcode/programs/programwithdata.h"
#include "input/gamepadmanager.h"
#include "logger/logger.h"
#include "logger/views/logswidget.h"
#include "machine/adialog.h"
#include "machine/applicationcontroller.h"
#include "machine/auserinterface.h"
#include "machine/axiscalibration.h"
#include "machine/heightmapdata.h"
#include "machine/heightmapprobeprogram.h"
#include "machine/jogcontroller.h"
#include "machine/significantdigits.h"
#include "scripting/executorwatcher.h"
#include "scripting/macromanager.h"
#include "scripting/scriptvars.h"
#include "services/commandbindingmanager.h"
#include "services/control/controlfunctions.h"
#include "services/control/toolcontrol.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/mainexecutor.h"
#include "services/workprofilemanager.h"
#include "settings/cncsettings.h"
#include "settings/database/cncbasesettings.h"
#include "settings/database/scriptvarssettings.h"
#include "settings/mainsettings.h"
#include "settings/windowgeometrymanager.h"
#include "tasks/programtasklist.h"
#include "tasks/restoreprogramstate.h"
#include "tasks/tasklistholder.h"
#include "ui/jog/guijogdelegate.h"
#include "ui/mainview/mainviewhorizontal.h"
#include "ui/mainview/mainviewvertical.h"
#include "ui/settings/frmsettings.h"
#include "ui_frmmain.h"
#include "util/inplacefilter.h"
#include "util/lastpostable.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QToolBar>

namespace {

// Keys of the window's coalescing post channels.
constexpr quint64 controlsUpdateKey = 0x15101;

} // namespace

namespace settings_adapter {

QList<ui_binders::UIBinder *> frmMain::getBinders(Ui::frmMain *ui, MainSettings *settings)
{
    return {
        new ui_binders::Checked<QAction *>(
            ui->actionLeftPanel, new ui_binders::StorageFilter<bool>(&settings->panelLeftVisible)),
        new ui_binders::Checked<QAction *>(
            ui->actionVisualization, new ui_binders::StorageFilter<bool>(&settings->visualization)),
        new ui_binders::Checked<QAction *>(
            ui->actionConsole, new ui_binders::StorageFilter<bool>(&settings->panelConsoleVisible)),
    };
}

} // namespace settings_adapter

frmMain::frmMain(MainSettings *settings, QWidget *parent)
    : QMainWindow(parent)
    , Postable(this)
    , settings_adapter::frmMain([this] { return ui; })
    , controller::CncDataProxyProvider(applicationController())
    , ui(new Ui::frmMain)
    , m_settings(settings)
    , m_taskListHolder(new TaskListHolder(this))
    , m_cncSettings(new CncSettings)
    , m_restoreState(new RestoreProgramState(this, this))
    , m_activeProgramHolder(new ActiveProgramHolder(new HeightMapProbeProgram))
    , m_mainExecutor(new MainExecutor(m_taskListHolder, m_activeProgramHolder))
{
    // The log window starts the log thread; the logger must exist first.
    logger::Logger::instance(qApp);
    m_logsWidget = new logger::LogsWidget(this);
    m_logsWidget->setWindowFlag(Qt::Window);
    ui->setupUi(this);

    controller::Controller *cnc = applicationController();
    if (cnc) {
        // Jogging gives way to the executor's runs.
        m_jogController = new JogController(cnc, m_mainExecutor);
        // Found among the window's services, and gone before the executor.
        m_jogController->setParent(this);
        m_jogController->setFeedLists(settings->jogFeeds, settings->jogFeedsRotary);
        m_jogController->setSafePositionCommands(settings->safePositionCommands());
        connect(settings->safePositionCommandAttribute(MainSettings::CurrentKind).events(),
            &AttrEvents::changed, m_jogController, [this] {
                m_jogController->setSafePositionCommands(m_settings->safePositionCommands());
            });
        m_jogController->setDelegate(new GUIJogDelegate);
        if (ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance()) {
            connect(nodes, &ExecutiveNodeManager::activeNodeChanged, this,
                &frmMain::onActiveNodeChanged);
        }
        m_controlFunctions = new ControlFunctions(m_jogController, this);
        connect(
            m_controlFunctions, &ControlFunctions::doReset, cnc, &controller::Controller::reset);
    }

    init(m_settings);

    if (cnc) {
        connect(cnc, &controller::Controller::newSession, this, &frmMain::onNewSession);
        controller::CncParserState *parserState = cnc->parserState.object();
        ToolControl *tool = m_controlFunctions->toolControl();
        connect(parserState, &controller::CncParserState::spindleSpeedChanged, tool,
            [parserState, tool] { tool->onCncSpeedChanged(parserState->spindleSpeed()); });
    }

    m_restoreState->setStateHook(
        [this](ProgramState &state) { state.toolNumber = m_scriptVars->toolNumber(); });
    m_restoreState->setTaskListHolder(m_taskListHolder);

    m_mainProgram = new GCodeProgram;
    m_activeProgramHolder->setMainProgram(m_mainProgram);
    m_activeProgramHolder->setActiveProgram(nullptr);
    if (auto *events = qobject_cast<ActiveProgramEvents *>(m_activeProgramHolder->events())) {
        connect(
            events, &ActiveProgramEvents::mainExecutorChanged, this, &frmMain::watchMainExecutor);
        connect(
            events, &ActiveProgramEvents::activeProgramChanged, this, &frmMain::updateWindowTitle);
        connect(events, &ActiveProgramEvents::probeModeChanged, this, &frmMain::updateWindowTitle);
        // The panels follow the mode and the program shown.
        connect(events, &ActiveProgramEvents::activeProgramChanged, this,
            &frmMain::scheduleControlsUpdate);
    }

    initScriptVars();

    // The executor is the first link of the chain that hands the services
    // down: it takes them where it has none yet, and the window from it.
    m_mainExecutor->initServices(m_controlFunctions, m_scriptVars);
    m_mainExecutor->initChild(this);

    // A task may have run with another profile: the controller returns to
    // its own rates.
    connect(m_mainExecutor->events(), &MainExecutorEvents::executionDone, this,
        &frmMain::applyBaseRatesInAdvancedMode);
    initTaskList();
    if (m_controlFunctions)
        initChild(m_controlFunctions);

    auto *calibration = new AxisCalibration(this);
    calibration->setController(cnc);
    calibration->setJogController(m_jogController);

    if (MacroManager *macros = macroManager())
        macros->loadMacros();
    if (CommandBindingManager *bindings = CommandBindingManager::instance())
        bindings->loadBindings();

    setWindowTitle(QCoreApplication::applicationName());
    for (int code = 0; code != 71; code = CncError::nextCode(code))
        m_errorShown.insert(code, false);

    bindMachineStateChanges(this, [this] { scheduleControlsUpdate(); });
    scheduleControlsUpdate();

    if (WindowGeometryManager *geometry = WindowGeometryManager::instance()) {
        geometry->manage(this);
        geometry->manage(m_logsWidget);
    }
    // The theme is applied once the window is built, when this runs.
    post([] {
        if (ThemeManager *theme = ThemeManager::instance())
            theme->refresh();
    });
    // A quit that does not close the window (a termination signal) still
    // keeps what the operator changed.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &frmMain::saveSettings);

    // Panels find it among the window's children to learn the orientation.
    auto *orientation = new DynamicOrientation(this);
    connect(orientation, &DynamicOrientation::relayout, this, &frmMain::onRelayout);
    orientation->start(this);
    InplaceFilter::create(ui->menuBar)
        ->setFilter(
            [orientation](QEvent *event) {
                if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                    orientation->toggle();
                return false;
            },
            { QEvent::MouseButtonDblClick });
}

frmMain::~frmMain()
{
    saveSettings();
    removeChildAdapters({ m_mainView });
    delete m_mainView;
    m_mainView = nullptr;
    delete ui;
    ui = nullptr;
    // Each before what it borrows: the control functions the jog controller,
    // both the main executor.
    delete m_controlFunctions;
    delete m_jogController;
    delete m_taskListHolder;
    delete m_mainExecutor;
    delete m_activeProgramHolder;
    delete m_cncSettings;
}

void frmMain::initScriptVars()
{
    m_scriptVars = new ScriptVars(this);
    const QHash<QString, QVariant> stored = ScriptVarsSettings().vars();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        m_scriptVars->setVar(it.key(), it.value());
    // Connected only now: what was just read is not written back.
    connect(m_scriptVars, &ScriptVars::varChanged, this,
        [](const QString &name, const QVariant &value) {
            ScriptVarsSettings().setVar(name, value);
        });
}

void frmMain::initTaskList()
{
    ProgramTaskList *tasks = m_taskListHolder->create(QString());
    const QString program = commandLineProgram(QCoreApplication::arguments());
    if (tasks && !program.isEmpty())
        tasks->createTask(program, -1);
}

QString frmMain::commandLineProgram(const QStringList &arguments)
{
    if (arguments.size() < 2 || !isGCodeFile(arguments.last()))
        return QString();
    return arguments.last();
}

void frmMain::onRelayout(Qt::ScreenOrientation orientation)
{
    Q_UNUSED(orientation)
    const DynamicOrientation *tracker = DynamicOrientation::find(this);
    const bool portrait = tracker && tracker->isPortrait();
    if (m_mainView) {
        save();
        removeChildAdapters({ m_mainView });
        delete m_mainView;
        m_mainView = nullptr;
    } else {
        resize(portrait ? QSize(768, 1024) : QSize(1024, 768));
    }
    if (portrait)
        m_mainView = new MainViewVertical(this);
    else
        m_mainView = new MainViewHorizontal(this);
    connect(m_mainView, &MainView::editMacros, this, &frmMain::openSettingsDialog);
    initChild(m_mainView);
    addChildAdapters({ m_mainView }, m_settings);
    loadSettings();
    m_mainView->applySettings();
    m_mainView->updateState();
    setCentralWidget(m_mainView);
    placeCornerWidget(portrait);
}

void frmMain::placeCornerWidget(bool portrait)
{
    controller::Controller *cnc = applicationController();
    if (portrait) {
        if (QWidget *corner = ui->menuBar->cornerWidget(Qt::TopRightCorner)) {
            ui->menuBar->setCornerWidget(nullptr, Qt::TopRightCorner);
            corner->deleteLater();
        }
        if (!m_cornerToolBar) {
            m_cornerToolBar = addToolBar(QString());
            m_cornerToolBar->setMovable(false);
            m_cornerToolBar->setFloatable(false);
            m_cornerToolBar->addWidget(new MenuCornerWidget(cnc, this));
        }
        m_cornerToolBar->setVisible(true);
    } else {
        if (!ui->menuBar->cornerWidget(Qt::TopRightCorner)) {
            auto *corner = new MenuCornerWidget(cnc, ui->menuBar);
            ui->menuBar->setCornerWidget(corner, Qt::TopRightCorner);
            corner->show();
        }
        if (m_cornerToolBar) {
            removeToolBar(m_cornerToolBar);
            m_cornerToolBar->deleteLater();
            m_cornerToolBar = nullptr;
        }
    }
    setContextMenuPolicy(Qt::NoContextMenu);
}

void frmMain::openSettingsDialog(const QUuid &macro)
{
    auto *dialog = new frmSettings(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->showMacro(macro);
    connect(dialog, &QDialog::finished, this, [this](int result) {
        if (result != QDialog::Accepted)
            return;
        qDebug() << "Applying settings";
        scheduleControlsUpdate();
        if (m_mainView)
            m_mainView->applySettings();
        saveSettings();
    });
    dialog->open();
}

void frmMain::loadSettings() { load(); }

void frmMain::saveSettings()
{
    // Destruction of the form ends what can be stored.
    if (!ui)
        return;
    save();
    m_settings->save();
}

void frmMain::scheduleControlsUpdate()
{
    LastPostable::get(controlsUpdateKey, this)->post([this] { updateControlsState(); });
}

void frmMain::updateControlsState()
{
    if (m_mainView)
        m_mainView->updateState();
}

void frmMain::updateWindowTitle()
{
    QString fileName;
    if (m_activeProgramHolder->isProbeProgramActive()) {
        if (auto *probe
            = dynamic_cast<HeightMapProbeProgram *>(m_activeProgramHolder->probeProgram()))
            fileName = probe->heightMapData().fileName();
    } else if (const ProgramWithData *program = m_activeProgramHolder->activeProgram()) {
        if (auto *data = dynamic_cast<ProgramData *>(program->data()))
            fileName = data->fileName();
    }
    const QString application = QCoreApplication::applicationName();
    if (fileName.isEmpty()) {
        setWindowTitle(application);
        return;
    }
    setWindowTitle(fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral(" - ")
        + application);
}

bool frmMain::setCncTool(int number, double z, double r, int t)
{
    if (number <= 0 || number > cncToolCount())
        return false;
    const QString line = QStringLiteral("G10L1P%1Z%2R%3T%4")
                             .arg(number)
                             .arg(formatSignificant(z), formatSignificant(r))
                             .arg(t);
    if (controller::Controller *cnc = applicationController())
        cnc->send(line, controller::command::CommandContext::Ptr());
    qInfo().noquote() << "setCncTool:" << line;
    return true;
}

int frmMain::cncToolCount() const
{
    const controller::CncInfo *info = MainProviderInheritable::cncInfo();
    return info ? info->toolCount() : 0;
}

void frmMain::saveCncSettings() { m_cncSettings->save(); }

CncConfig &frmMain::currentCncSettings() { return m_cncSettings->current(); }

ProgramExecutionContext *frmMain::createExecutionContext() { return m_mainExecutor->makeContext(); }

void frmMain::closeEvent(QCloseEvent *event)
{
    saveSettings();
    QMainWindow::closeEvent(event);
}

void frmMain::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange
        && m_settings->gamepadControlWhenCollapsed.value()) {
        if (GamepadManager *gamepads = GamepadManager::instance()) {
            if (isMinimized())
                gamepads->releaseAll();
            else
                gamepads->reconnectCurrent();
        }
    }
    QMainWindow::changeEvent(event);
}

void frmMain::onActiveNodeChanged(executivenode::ExecutiveNode *node)
{
    if (!node || !m_jogController)
        return;
    QStringList names;
    for (const controller::Axis *axis : { node->xAxis(), node->yAxis(), node->verticalAxis() })
        names.append(axis ? axis->name() : QString());
    m_jogController->setAxisNames(names);
}

void frmMain::onNewSession(controller::ControllerSession *session)
{
    controller::CncInfo *info = session->controller()->info.object();
    bool created = false;
    const int id = CncBaseSettings().controllerIdForKey(info->uniqueId(), created);
    info->setControllerId(id);
    // Macros first: the bindings name them, and the nodes' drivers name both.
    if (MacroManager *macros = macroManager())
        macros->loadMacros();
    if (CommandBindingManager *bindings = CommandBindingManager::instance())
        bindings->loadBindings();
    loadWorkProfiles();
    // What the panels show depends on the device met.
    scheduleControlsUpdate();
    ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance();
    if (!nodes)
        return;
    if (created) {
        QList<controller::Tool::ToolType> extra;
        if (info->hasPlasmaThc())
            extra << controller::Tool::Plasma;
        nodes->createDefaultNodes(extra);
    }
    nodes->loadNodes();
}

void frmMain::loadWorkProfiles()
{
    WorkProfileManager *profiles = WorkProfileManager::instance();
    if (!profiles)
        return;
    profiles->loadProfiles();
    // Without the controller's rates no base profile is made, and there is
    // nothing to apply; the manager has logged why.
    profiles->ensureBaseProfile();
    applyBaseRatesInAdvancedMode();
}

void frmMain::applyBaseRatesInAdvancedMode()
{
    const AdvancedMode *advanced = AdvancedMode::instance();
    WorkProfileManager *profiles = WorkProfileManager::instance();
    if (profiles && advanced && advanced->isEnabled())
        profiles->setBasicConfigRates();
}

void frmMain::watchMainExecutor()
{
    const ProgramWithData *program = m_activeProgramHolder->activeProgram();
    const ProgramExecutor::SPtr executor
        = program ? program->mainExecutor().toStrongRef() : ProgramExecutor::SPtr();
    controller::Controller *cnc = applicationController();
    if (!executor || !cnc || executor->property("frmmain_tuned").toBool())
        return;
    executor->setProperty("frmmain_tuned", true);
    auto *watcher = new ExecutorWatcher(cnc, executor);
    connect(watcher, &ExecutorWatcher::hangDetected, this, &frmMain::onProgramHang);
}

void frmMain::onProgramHang()
{
    m_mainExecutor->abort();
    if (controller::Controller *cnc = applicationController())
        cnc->send(QStringLiteral("M5"));
    if (AUserInterface *ui = AUserInterface::instance()) {
        ui->createDialog(
            this, 2, QString(), tr("G code translation unexpectedly stopped."), { ADialog::Ok });
    }
}
