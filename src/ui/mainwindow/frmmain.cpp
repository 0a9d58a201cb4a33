/*
 * Runs the main window: it creates the services a session needs, turns the controller's signals
 * into message boxes, aborts and refreshes, and swaps the main view when the orientation changes.
 * State changes ask for one coalesced update of the actions instead of setting them directly. Runs
 * go through the main executor, whose signals come back here to watch the program, explain errors
 * and remember an interrupted job. The flags m_parserStateStale and m_parserStateReading decide
 * when the parser state is read again. Order matters in construction and destruction, because
 * these objects borrow one another by plain pointers.
 */
#include "frmmain.h"

#include "controller/axes.h"
#include "controller/cncerror.h"
#include "controller/cncinfo.h"
#include "controller/cncparserstate.h"
#include "controller/commandcategory.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "controller/coordinatesystem.h"
#include "controller/executors/bindableexecutor.h"
#include "controller/executors/executoraborter.h"
#include "controller/executors/programexecutor.h"
#include "controller/isendqueue.h"
#include "controller/realtimebytes.h"
#include "controller/sendqueuecategory.h"
#include "controller/status/cncstatus.h"
#include "controller/unlockrestore.h"
#include "gcode/bounds.h"
#include "gcode/programdata.h"
#include "gcode/programline.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/gcodeprogram.h"
#include "gcode/programs/programcommand.h"
#include "gcode/programs/programsorchestrator.h"
#include "gcode/programs/programwithdata.h"
#include "gui/dynamicorientation.h"
#include "gui/guihelpers.h"
#include "gui/menucornerwidget.h"
#include "gui/nonmodaldialogs.h"
#include "gui/thememanager.h"
#include "logger/logger.h"
#include "logger/views/logswidget.h"
#include "machine/adialog.h"
#include "machine/applicationcontroller.h"
#include "machine/auserinterface.h"
#include "machine/axiscalibration.h"
#include "machine/heightmapdata.h"
#include "machine/heightmapprobeprogram.h"
#include "machine/jogcontroller.h"
#include "machine/machine.h"
#include "machine/machinedescriptor.h"
#include "machine/probeexecutor.h"
#include "machine/significantdigits.h"
#include "scripting/macromanager.h"
#include "scripting/scriptvars.h"
#include "services/advancedmode.h"
#include "services/commandbindingmanager.h"
#include "services/control/controlfunctions.h"
#include "services/control/toolcontrol.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/gamepad/gamepadmanager.h"
#include "services/workprofilemanager.h"
#include "settings/cncsettings.h"
#include "settings/database/cncbasesettings.h"
#include "settings/database/mainprovider.h"
#include "settings/database/scriptvarssettings.h"
#include "settings/database/settingsbase.h"
#include "settings/mainsettings.h"
#include "settings/windowgeometrymanager.h"
#include "tasks/executorwatcher.h"
#include "tasks/gcodeexecutor.h"
#include "tasks/macroexecutor.h"
#include "tasks/mainexecutor.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/restoreprogramstate.h"
#include "tasks/tasklistholder.h"
#include "tasks/taskprogram.h"
#include "ui/cncproperties/frmcncproperties.h"
#include "ui/jog/guijogdelegate.h"
#include "ui/mainview/mainviewhorizontal.h"
#include "ui/mainview/mainviewvertical.h"
#include "ui/panels/console.h"
#include "ui/settings/frmsettings.h"
#include "ui_frmmain.h"
#include "util/gcodetext.h"
#include "util/inplacefilter.h"
#include "util/lastpostable.h"
#include "util/postable.h"
#include "util/programend.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QToolBar>

namespace {

// Keys of the window's coalescing post channels.
constexpr quint64 controlsUpdateKey = 0x15101;

// Case-sensitive search for G38.2 alone: "G38.2Z-5F50" matches, "G38.3Z-5" does not. The line
// onCommandSent remembers for an alarm is found with the wider "G38.".
bool isProbeLine(const QString &text) { return text.contains(QStringView(u"G38.2")); }

// A program line as the boxes name it: its number, its text and the answer
// it got, from the controller or from the send queue.
QString answeredLineEntry(const controller::command::TCommand &command)
{
    // lineIndex() counts from zero, the boxes from one: index 11 with the text "G1X5" and the
    // answer "error:9" gives "12: G1X5 < error:9".
    return QString::number(ProgramCommand::fromCommand(command.data()).lineIndex() + 1)
        + QStringLiteral(": ") + command->text() + QStringLiteral(" < ") + command->responseText();
}

} // namespace

namespace settings_adapter {

// Ties the checked state of the three view actions to stored flags, so the operator's choice
// outlives the window. The binders are made for the ui passed in, which must be set by then.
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

// The main executor borrows the task list holder and the program holder, so both must exist before
// it; members are initialised in the order of their declaration, not in the order of this list.
// The adapter base is built before ui is set, which is why it gets a lambda that reads ui when
// called and not the pointer itself.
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
    // The flag makes the log a top-level window although the main window is its parent, which
    // still owns it and deletes it.
    m_logsWidget->setWindowFlag(Qt::Window);
    ui->setupUi(this);
    keepMinimumSizeOnScreen();

    controller::Controller *cnc = applicationController();
    // The jog controller and the control functions are made only together with a controller, so
    // code that can run without one has to test these pointers first.
    if (cnc) {
        // Jogging gives way to the executor's runs.
        m_jogController = new JogController(cnc, m_mainExecutor);
        // Found among the window's services, and gone before the executor.
        m_jogController->setParent(this);
        m_jogController->setFeedLists(settings->jogFeeds, settings->jogFeedsRotary);
        m_jogController->setSafePositionCommands(settings->safePositionCommands());
        // The jog controller is the context of this connection, so the lambda, which uses
        // m_jogController, is dropped once that object is deleted.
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

    // The handlers for the feed and the coordinate system use m_scriptVars, which initScriptVars
    // sets further down. No step between the two calls may therefore make the parser state report
    // a change.
    connectController();

    // The remembered state of a job takes its tool number from the script variables, which
    // readToolNumber and onCommandSent keep current.
    m_restoreState->setStateHook(
        [this](ProgramState &state) { state.toolNumber = m_scriptVars->toolNumber(); });
    m_restoreState->setTaskListHolder(m_taskListHolder);
    connect(m_restoreState, &RestoreProgramState::execute, this,
        [this](Executable *executable) { m_mainExecutor->start(executable); });
    connect(m_restoreState, &RestoreProgramState::rememberedChanged, this,
        &frmMain::scheduleControlsUpdate);

    m_mainProgram = new GCodeProgram;
    m_activeProgramHolder->setMainProgram(m_mainProgram);
    m_activeProgramHolder->setActiveProgram(nullptr);
    if (auto *events = qobject_cast<ActiveProgramEvents *>(m_activeProgramHolder->events())) {
        connect(events, &ActiveProgramEvents::mainExecutorChanged, this,
            &frmMain::onMainExecutorChanged);
        // The panels follow the mode and the program shown.
        connect(events, &ActiveProgramEvents::activeProgramChanged, this,
            &frmMain::onActiveProgramChanged);
        connect(events, &ActiveProgramEvents::probeModeChanged, this, &frmMain::updateWindowTitle);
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
    // Connected after the base rates, and Qt calls the slots of one signal in the order of their
    // connection: the rates are put back first, then an aborted run marks the parser state as out
    // of date.
    connect(m_mainExecutor->events(), &MainExecutorEvents::executionDone, this,
        &frmMain::onExecutionDone);
    connect(m_mainExecutor, &MainExecutor::showWorkReport, this, &frmMain::onShowWorkReport);
    connect(m_mainExecutor, &MainExecutor::setRestoreOnAbort, this, &frmMain::onRestoreOnAbort);
    connect(m_mainExecutor, &MainExecutor::runHeld, this, &frmMain::onRunHeld);
    // The box of a held job goes once the job goes on or ends, however.
    const auto closeRunHeldBox = [this] {
        if (m_runHeldBox)
            m_runHeldBox->close();
    };
    connect(m_mainExecutor, &MainExecutor::runResumed, this, closeRunHeldBox);
    connect(m_mainExecutor->events(), &MainExecutorEvents::executionDone, this, closeRunHeldBox);
    if (ProgramsOrchestrator *programs = ProgramsOrchestrator::instance()) {
        connect(
            programs, &ProgramsOrchestrator::checkModeChanged, this, &frmMain::onCheckModeChanged);
    }
    // Before the first list is made: it gets the hooks too.
    connect(m_taskListHolder, &TaskListHolder::newCreated, this, &frmMain::onTaskListCreated);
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
    // Walks the error codes with nextCode and gives each an empty slot, in which
    // showControllerError later keeps its box. The loop ends only at exactly 71, so nextCode has
    // to reach that value.
    for (int code = 0; code != 71; code = CncError::nextCode(code))
        m_errorBoxes.insert(code, nullptr);

    // The tools depend on the machine function, the advanced mode and the controller's info. They
    // are worked out once now and again when one of the three changes; the info is connected in
    // connectController.
    updateAvailableTools();
    if (AdvancedMode *advanced = AdvancedMode::instance())
        connect(advanced, &AdvancedMode::enabledChanged, this, &frmMain::updateAvailableTools);
    connect(m_settings->machineFunction.events(), &AttrEvents::changed, this,
        &frmMain::updateAvailableTools);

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

    // Before the first main view, which connects to the actions.
    bindHotKeys();
    // Panels find it among the window's children to learn the orientation.
    auto *orientation = new DynamicOrientation(this);
    // Connected before start(), so that a relayout signalled by start() itself is not missed;
    // onRelayout is also what creates the first main view.
    connect(orientation, &DynamicOrientation::relayout, this, &frmMain::onRelayout);
    orientation->start(this);
    InplaceFilter::create(ui->menuBar)
        ->setFilter(
            [orientation](QEvent *event) {
                // The filter is installed for double clicks alone, so the event can be taken as a
                // mouse event without a test of its type. Other buttons do nothing here, and the
                // false below leaves the event to the menu bar.
                if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                    orientation->toggle();
                return false;
            },
            { QEvent::MouseButtonDblClick });
    initMenus();
}

frmMain::~frmMain()
{
    // Saved while the form and the main view still exist, since the binders take their values from
    // the widgets. The view's adapter is then removed before the view is deleted, so that no later
    // load or save reaches it.
    saveSettings();
    removeChildAdapters({ m_mainView });
    delete m_mainView;
    m_mainView = nullptr;
    delete ui;
    ui = nullptr;
    // Each before what it borrows: the control functions the jog controller,
    // both the main executor.
    delete m_controlFunctions;
    // An object that is also a child of the window leaves the list of children when it is deleted,
    // so the explicit deletes here do not lead to a second one in the window's base destructor.
    delete m_jogController;
    delete m_taskListHolder;
    delete m_mainExecutor;
    delete m_activeProgramHolder;
    delete m_cncSettings;
}

// Fills the script variables from the database and from then on writes each change back as it
// happens, one variable at a time. There is no saving at exit for them, so the connection at the
// end is what makes a change last.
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
    // The file named on the command line goes into this first list before any session exists, so
    // its task has no node of the controller yet; giveTasksTheActiveNode supplies that later.
    ProgramTaskList *tasks = m_taskListHolder->create(QString());
    const QString program = commandLineProgram(QCoreApplication::arguments());
    // Loaded as Open loads it: shown in the table and the view at once.
    if (tasks && !program.isEmpty())
        tasks->openFile(program);
}

// Called by initSession once the nodes are loaded. A task that already has an executor is left
// alone, so a choice made earlier stands. The others get the controller's tool mode, or Milling if
// the configuration has none, and the active node only if it serves that mode. With mode Plasma
// and a milling node active, a task gets the mode but stays without an executor, and the check in
// onTaskListCreated then refuses to start it while it is enabled.
void frmMain::giveTasksTheActiveNode()
{
    ProgramTaskList *list = m_taskListHolder->taskList();
    const controller::config::Config *config = MainProviderInheritable::config();
    const ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance();
    const executivenode::ExecutiveNode *node = nodes ? nodes->activeNode() : nullptr;
    if (!list || !config || !node)
        return;
    // Tasks made before any session (the command line's) took the tool mode
    // of no controller and no node; they take this controller's now.
    const controller::Tool::ToolType mode
        = config->contains(controller::config::ConfigKeys::TOOL_MODE) ? config->toolMode()
                                                                      : controller::Tool::Milling;
    for (int row = 0; row < list->count(); ++row) {
        ProgramTask *task = list->task(row);
        if (!task || !task->selectedExecutors().isEmpty())
            continue;
        task->setMode(mode);
        if (node->toolType() == mode)
            task->setSelectedExecutors(node->idText());
    }
}

// The first argument is the program's own path, so fewer than two entries mean that no file was
// named. Only the last one is looked at: { "app", "part.nc" } gives "part.nc" if isGCodeFile
// accepts it, otherwise the result is empty and nothing is opened.
QString frmMain::commandLineProgram(const QStringList &arguments)
{
    if (arguments.size() < 2 || !isGCodeFile(arguments.last()))
        return QString();
    return arguments.last();
}

// Makes the first main view and later replaces it. What the panels store passes through the
// settings: save() takes it from the old view, loadSettings() puts it into the new one. The
// console text is not carried that way and is handed over directly. The argument is not used; the
// tracker found in the window decides between the two layouts, and without a tracker the view is
// horizontal.
void frmMain::onRelayout(Qt::ScreenOrientation orientation)
{
    Q_UNUSED(orientation)
    const DynamicOrientation *tracker = DynamicOrientation::find(this);
    const bool portrait = tracker && tracker->isPortrait();
    // The log is the operator's record of the session; the turn keeps it.
    QString consoleLog;
    if (m_mainView) {
        consoleLog = m_mainView->widgets()->console->logText();
        save();
        // The adapter goes before the view it belongs to, as in the destructor. The save above
        // must come earlier still, because it reads the view's widgets.
        removeChildAdapters({ m_mainView });
        delete m_mainView;
        m_mainView = nullptr;
    } else {
        // Only the first view sets a starting size; a later turn leaves the window as it is. Width
        // and height are limited separately: 768 x 1024 with room for 1366 x 728 becomes 768 x
        // 728.
        resize((portrait ? QSize(768, 1024) : QSize(1024, 768)).boundedTo(roomOnScreen()));
    }
    if (portrait)
        m_mainView = new MainViewVertical(this);
    else
        m_mainView = new MainViewHorizontal(this);
    connect(m_mainView, &MainView::editMacros, this, &frmMain::openSettingsAtMacro);
    if (!consoleLog.isEmpty())
        m_mainView->widgets()->console->restoreLogText(consoleLog);
    // The order counts: the view first gets its services, then its adapter is registered, so that
    // loadSettings reaches it. Only then do applySettings and updateState work with the stored
    // values.
    initChild(m_mainView);
    addChildAdapters({ m_mainView }, m_settings);
    loadSettings();
    m_mainView->applySettings();
    m_mainView->updateState();
    setCentralWidget(m_mainView);
    placeCornerWidget(portrait);
    // The view is shown on the next turn of the event loop, and laid out in
    // the window without a layout request: the window takes the room the
    // view needs as it is shown, before anything is drawn in it.
    InplaceFilter::create(m_mainView)
        ->setFilter(
            [this](QEvent *) {
                keepMinimumSizeOnScreen();
                return false;
            },
            { QEvent::Show });
}

// Gives the largest size the window itself may have while its frame still fits. An available area
// of 1920 x 1040 and a frame that adds 2 x 32 leave 1918 x 1008. Without a screen it returns Qt's
// largest widget size, so that boundedTo in the callers limits nothing.
QSize frmMain::roomOnScreen() const
{
    const QScreen *shown = screen();
    if (!shown)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // What a window manager draws around the window lies outside its size.
    return shown->availableGeometry().size() - (frameGeometry().size() - size());
}

// Cuts the layout's wish to the room on the screen, each direction for itself: 1300 x 900 wanted
// with room for 1280 x 1000 gives 1280 x 900. It has to be called again whenever that wish or the
// screen may have changed, which event, showEvent and onRelayout do.
void frmMain::keepMinimumSizeOnScreen()
{
    // Set here, the minimum is the window's own: its layout no longer
    // widens the window to what the panels ask for.
    const QSize needed = layout()->totalMinimumSize().boundedTo(roomOnScreen());
    // A changed minimum may itself cause another layout request, and event() answers each of those
    // with this method; the comparison ends such a round.
    if (minimumSize() != needed)
        setMinimumSize(needed);
}

// The corner widget sits in a tool bar in portrait and in the menu bar in landscape. Each branch
// removes the holder of the other and creates its own only if it is not there yet, so a second
// call with the same orientation adds nothing.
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
        // The pointer is set to null because the bar itself lives on until the event loop deletes
        // it; the next turn to portrait tests the pointer and makes a new bar.
        if (m_cornerToolBar) {
            removeToolBar(m_cornerToolBar);
            m_cornerToolBar->deleteLater();
            m_cornerToolBar = nullptr;
        }
    }
    // Without this a right click would open QMainWindow's own menu, in which tool bars can be
    // hidden.
    setContextMenuPolicy(Qt::NoContextMenu);
}

void frmMain::openSettingsAtMacro(const QUuid &macro)
{
    frmSettings *dialog = newSettingsDialog();
    dialog->showMacro(macro);
    // open() returns at once. What follows from the dialog happens in the finished handler that
    // newSettingsDialog has connected.
    dialog->open();
}

// The dialog deletes itself on closing, so a caller must not keep the pointer. On acceptance the
// view takes over the new settings before saveSettings runs: that call first collects the values
// shown by the widgets, and these should be the new ones by then. A rejected dialog changes
// nothing here.
frmSettings *frmMain::newSettingsDialog()
{
    auto *dialog = new frmSettings(this, mainExecutor());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this](int result) {
        if (result != QDialog::Accepted)
            return;
        qDebug() << "Applying settings";
        scheduleControlsUpdate();
        if (m_mainView)
            m_mainView->applySettings();
        saveSettings();
    });
    return dialog;
}

void frmMain::loadSettings() { load(); }

void frmMain::saveSettings()
{
    // Destruction of the form ends what can be stored.
    if (!ui)
        return;
    // Two steps in this order: the first moves what the widgets show into the settings, the second
    // stores the settings. Reversed, the store would lag one call behind.
    save();
    m_settings->save();
}

// The channel is fetched on first use and then kept. A burst of signals ends in one
// updateControlsState instead of one for each signal, so a caller must not expect the actions to
// be up to date when this returns.
void frmMain::scheduleControlsUpdate()
{
    if (!m_controlsUpdate)
        m_controlsUpdate = LastPostable::get(controlsUpdateKey, this);
    m_controlsUpdate->post([this] { updateControlsState(); });
}

// Works out the actions afresh from the present state and keeps nothing between calls, so it may
// run at any time while the form exists. A missing source counts as false: without a status idle,
// run and valid are all false, and the entries that need a valid status are grey.
void frmMain::updateControlsState()
{
    const bool executing = m_mainExecutor->isExecuting();
    const bool programExecuting = m_mainExecutor->isExecutingProgram();
    const bool online = isControllerOnline();
    const controller::connection::Connection *link = MainProviderInheritable::connection();
    const bool open = link && link->isOpen();
    const controller::CncStatus *status = MainProviderInheritable::cncStatus();
    const bool idle = status && status->isIdle();
    const bool run = status && status->isRun();
    const bool valid = status && status->isValid();
    const bool probe = m_activeProgramHolder->isProbeProgramActive();
    const bool recent = !m_settings->recentFiles(probe).isEmpty();
    // Save follows the program shown, a task's as well as the main one.
    const ProgramWithData *shown = probe ? m_mainProgram : m_activeProgramHolder->activeProgram();
    const bool loaded = shown && shown->hasLoadedLines();
    const controller::CncInfo *info = MainProviderInheritable::cncInfo();
    const bool extBoard = info && info->isExtensionBoard();
    // Two gates differ here: opening a file waits until isExecuting() is false, while the entries
    // that talk to the controller wait for isExecutingProgram() and need the controller online.
    const bool ready = online && !programExecuting;
    const bool identified = isControllerIdentified();

    ui->mnuRecent->setEnabled(!executing && recent);
    ui->actFileNew->setEnabled(!executing);
    ui->actFileOpen->setEnabled(!executing);
    ui->actFileSave->setEnabled(loaded);
    ui->actFileSaveAs->setEnabled(loaded);
    ui->action_Properties->setEnabled(ready && !run && valid && identified);
    // Shown by the menu while the entry is grey for this reason.
    ui->action_Properties->setToolTip(online && !identified
            ? tr("The controller did not identify itself: its properties cannot be read")
            : QString());
    ui->actionStatus->setEnabled(ready && !run && valid);
    ui->actionATC->setVisible(!extBoard);
    ui->actionATC->setEnabled(ready && !run && valid);
    ui->actionAxis_Calibration->setVisible(!extBoard);
    ui->actionAxis_Calibration->setEnabled(ready && idle);
    ui->actFileOpen->setText(probe ? tr("Open heightmap") : tr("Load G code"));
    // An open link is enough here, online is not asked for. The entry also needs an interrupted
    // job that can be resumed, and no program running.
    ui->actProgramRestore->setEnabled(!programExecuting && open && m_restoreState->isRestorable());
    updateTransformedSaveAction();
    if (m_mainView)
        m_mainView->updateState();
}

// In probe mode the title names the height map's file, otherwise the file of the program shown.
// Without a file name only the application's name remains.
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
    // For "/jobs/part.nc" the last slash is at index 5, and mid(6) gives "part.nc". A name without
    // a slash gives -1, so mid(0) keeps the whole of it.
    setWindowTitle(fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral(" - ")
        + application);
}

// Tool numbers run from 1 to the controller's tool count. Without the controller's info that count
// is 0 and each number is refused. A result of true says that the number was in range and not that
// the controller has accepted the line, since its answer is not awaited.
bool frmMain::setCncTool(int number, double z, double r, int t)
{
    if (number <= 0 || number > cncToolCount())
        return false;
    // Each arg() call fills the lowest places still open: the number goes to %1, the two texts to
    // %2 and %3, t to %4. Number 2 with z 12.5, r 1.5 and t 1 is meant to give
    // "G10L1P2Z12.5R1.5T1".
    const QString line = QStringLiteral("G10L1P%1Z%2R%3T%4")
                             .arg(number)
                             .arg(formatSignificant(z), formatSignificant(r))
                             .arg(t);
    // Length and radius are millimetres, whatever units a program left.
    if (controller::Controller *cnc = applicationController())
        cnc->sendInMillimetres({ line }, controller::command::CommandContext::Ptr());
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

// close() delivers the close event before it returns, so the flag is true just while closeEvent
// passes it to handleClose and false again for a later close by the operator.
void frmMain::closeUnattended()
{
    m_unattended = true;
    close();
    m_unattended = false;
}

bool frmMain::event(QEvent *event)
{
    // The base class goes first and its result is returned unchanged; the minimum is corrected
    // afterwards and does not count as handling the event.
    const bool handled = QMainWindow::event(event);
    // A console shown, a panel or a longer text asks for more room: a window
    // grown past the screen moves the right column under the operator's
    // pointer and keeps its width in the stored geometry.
    if (event->type() == QEvent::LayoutRequest)
        keepMinimumSizeOnScreen();
    return handled;
}

void frmMain::showEvent(QShowEvent *event)
{
    // Shown again after a close: it is not closing any more, and says again
    // what a stop found.
    m_closing = false;
    // A size kept from a larger screen, or from a window that had grown,
    // may not fit this one.
    keepMinimumSizeOnScreen();
    // After the minimum has been limited, because a window cannot be made smaller than its minimum
    // size.
    fitIntoScreen(this);
    QMainWindow::showEvent(event);
}

// m_closing is set before handleClose, because a stop during the closing can bring signals whose
// handlers look at the flag and then show no box. If the view refuses the close, the flag is taken
// back and nothing is saved here. If it accepts, the flag stays set until showEvent clears it.
void frmMain::closeEvent(QCloseEvent *event)
{
    if (m_mainView) {
        m_closing = true;
        m_mainView->handleClose(event, m_unattended);
        if (!event->isAccepted()) {
            m_closing = false;
            return;
        }
    }
    saveSettings();
    QMainWindow::closeEvent(event);
}

void frmMain::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange
        && m_settings->gamepadControlWhenCollapsed.value()) {
        if (GamepadManager *gamepads = GamepadManager::instance()) {
            // Only the minimised state releases the gamepads. Any other change of state,
            // maximising included, takes the second branch and connects the current one again.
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
    // An axis the node does not have gives an empty name and is not left out, so the list keeps
    // three entries and their order of x, y and vertical.
    QStringList names;
    for (const controller::Axis *axis : { node->xAxis(), node->yAxis(), node->verticalAxis() })
        names.append(axis ? axis->name() : QString());
    m_jogController->setAxisNames(names);
}

// Called once from the constructor, after the control functions have been made, since the tool
// control used at the end comes from them. Without a controller nothing is connected, and the
// window's handlers for it stay silent.
void frmMain::connectController()
{
    controller::Controller *cnc = applicationController();
    if (!cnc)
        return;
    using controller::connection::Connection;
    // Both are queued, so the handlers run after the code that opened or closed the link has
    // returned. The link can have changed again by then, which is why onConnectionClosed asks for
    // its present state.
    if (Connection *link = cnc->connection.object()) {
        connect(
            link, &Connection::opened, this, &frmMain::onConnectionOpened, Qt::QueuedConnection);
        connect(
            link, &Connection::closed, this, &frmMain::onConnectionClosed, Qt::QueuedConnection);
    }
    connect(cnc, &controller::Controller::reseting, this, &frmMain::onControllerResetting);
    connect(cnc, &controller::Controller::reseted, this, &frmMain::onControllerReset);
    connect(cnc, &controller::Controller::badFwVersion, this, &frmMain::onBadFwVersion);
    connect(
        cnc, &controller::Controller::identificationFailed, this, &frmMain::onIdentificationFailed);
    connect(cnc, &controller::Controller::framingRefused, this, &frmMain::onFramingRefused);
    connect(cnc, &controller::Controller::framingChanged, this, &frmMain::scheduleControlsUpdate);
    connect(cnc, &controller::Controller::resetUnanswered, this, &frmMain::onResetUnanswered);
    connect(cnc, &controller::Controller::stopNotTaken, this, &frmMain::onStopNotTaken);
    connect(
        cnc, &controller::Controller::stillMovingAfterStop, this, &frmMain::onStillMovingAfterStop);
    connect(cnc, &controller::Controller::stopStateUnknown, this, &frmMain::onStopStateUnknown);
    connect(cnc, &controller::Controller::toolOnAfterStop, this, &frmMain::onToolOnAfterStop);
    connect(cnc, &controller::Controller::homingCut, this, &frmMain::onHomingCut);
    connect(cnc, &controller::Controller::openingFound, this,
        [this](const QString &account) { showOnce(m_openingFoundBox, account); });
    connect(m_mainExecutor, &MainExecutor::heldAfterStop, this, &frmMain::onHeldAfterStop);
    connect(m_mainExecutor, &MainExecutor::startRefused, this,
        [this](const QString &reason) { showOnce(m_startRefusedBox, reason); });
    connect(cnc, &controller::Controller::newSession, this, &frmMain::onNewSession);
    connect(cnc, &controller::Controller::responseError, this, &frmMain::onResponseError);
    connect(cnc->unlockRestore(), &controller::UnlockRestore::notRestored, this,
        &frmMain::onModalStateNotRestored);
    if (controller::ISendQueue *queue = cnc->sendQueue.object()) {
        // The line has been written when the handler runs.
        connect(queue->events(), &controller::QueueEvents::commandWritten, this,
            &frmMain::onCommandSent);
    }
    if (controller::CncStatus *status = cnc->status.object()) {
        connect(status, &controller::CncStatus::mpgChanged, this, &frmMain::onMpgChanged);
        connect(
            status, &controller::CncStatus::homingChanged, this, &frmMain::scheduleControlsUpdate);
    }
    if (controller::CncInfo *info = cnc->info.object())
        connect(info, &controller::CncInfo::stateChanged, this, &frmMain::updateAvailableTools);

    // The lambdas hold this as a plain pointer. They run only on signals of that same object, so
    // the pointer is valid whenever they are called.
    controller::CncParserState *parserState = cnc->parserState.object();
    connect(parserState, &controller::CncParserState::feedChanged, this,
        [this, parserState] { m_scriptVars->parserState()->setF(parserState->feed()); });
    connect(parserState, &controller::CncParserState::coordSystemChanged, this,
        [this, parserState] { m_scriptVars->parserState()->setCs(parserState->coordSystem()); });
    ToolControl *tool = m_controlFunctions->toolControl();
    connect(parserState, &controller::CncParserState::spindleSpeedChanged, tool,
        [parserState, tool] { tool->onCncSpeedChanged(parserState->spindleSpeed()); });
    // Handlers elsewhere only mark the parser state as out of date; the reading itself waits for
    // this tick.
    connect(tool, &ToolControl::speedSyncTick, this, &frmMain::onSpeedSyncTick);
}

void frmMain::onConnectionOpened()
{
    // Makes the next closing count as a loss. onConnectionClosed clears it again, so failed
    // attempts to reconnect do not bring up the box each time.
    m_linkWasOpen = true;
    if (m_linkLostBox)
        m_linkLostBox->close();
    // Remembered with an interrupted job, which only this link may resume.
    if (controller::connection::Connection *link = MainProviderInheritable::connection())
        m_restoreState->setConnectionName(link->name());
}

void frmMain::onConnectionClosed()
{
    // The run is aborted in any case; the conditions further down decide only about the box.
    m_mainExecutor->abort();
    scheduleControlsUpdate();
    // While this is set readParserStateIfDue returns at once, so a read cut off by the closed link
    // must not leave it behind.
    m_parserStateReading = false;
    // Once per loss: the link is tried again every second meanwhile.
    const controller::connection::Connection *link = MainProviderInheritable::connection();
    // The exchange has to stay first in the condition: it clears the flag even if one of the other
    // tests then keeps the box away. A link that is open again by now, a hidden window or a
    // closing one gives no box.
    if (!std::exchange(m_linkWasOpen, false) || (link && link->isOpen()) || !isVisible()
        || m_closing)
        return;
    const QString error = link ? link->lastError() : QString();
    showOnce(m_linkLostBox,
        error.isEmpty() ? tr("The link to the controller was lost.")
                        : tr("The link to the controller was lost: %1").arg(error));
}

// The QPointer becomes null once its box is deleted, and the next call then makes a new one. As
// long as the box exists it is returned unchanged and the new text is dropped, so a caller cannot
// rely on its own text being shown.
QMessageBox *frmMain::showOnce(QPointer<QMessageBox> &box, const QString &text)
{
    if (box)
        return box;
    box = showWarningMessage(controllerBoxParent(), windowTitle(), text);
    return box;
}

void frmMain::onIdentificationFailed(const QString &reason)
{
    // Firmware too old has its box already.
    if (m_firmwareRefused)
        return;
    showOnce(m_unidentifiedBox,
        tr("The controller did not identify itself: %1\nJobs and the controller's properties are "
           "not available until it does.")
            .arg(reason));
}

void frmMain::onFramingRefused(const QString &reason)
{
    // Told once per link, the controller's signal comes once; beside the
    // window the operator works in, which keeps its focus and its keys.
    showNoticeMessage(this, windowTitle(), reason);
}

void frmMain::onStopNotTaken(const QByteArray &sent)
{
    if (m_stopNotTakenBox)
        m_stopNotTakenBox->close();
    showOnce(m_stopNotTakenBox,
        tr("The controller did not stop: it still reported motion after the stop, and after "
           "the feed hold and the stop byte sent again. The station sent these and then a soft "
           "reset (%1). Check the machine.")
            .arg(MainView::realtimeBytesText(sent)));
}

void frmMain::onStillMovingAfterStop()
{
    if (m_closing || !isVisible())
        return;
    showOnce(m_stillMovingBox,
        tr("The machine was still moving, or the controller had not answered every line, when "
           "the stop ended. Check the machine."));
}

// The exit says these itself, once the link is closed.
void frmMain::onStopStateUnknown(const QByteArray &sent, const QString &seen)
{
    if (m_closing || !isVisible())
        return;
    showOnce(m_stopStateUnknownBox, MainView::stopStateUnknownText(sent, seen));
}

void frmMain::onHomingCut()
{
    if (m_closing || !isVisible())
        return;
    showOnce(m_homingCutBox, MainView::homingCutText());
}

void frmMain::onToolOnAfterStop()
{
    if (m_closing || !isVisible())
        return;
    showOnce(m_toolOnAfterStopBox, MainView::toolOnAfterStopText());
}

void frmMain::onResetUnanswered()
{
    // showOnce would return the box already there, and the lines below would then give it a second
    // Reconnect button and a second handler.
    if (m_resetUnansweredBox)
        return;
    QMessageBox *box = showOnce(
        m_resetUnansweredBox, tr("The controller did not answer the reset. Reconnect to it?"));
    // Replaces the button the box was made with. Reconnect is added as a button of its own, so
    // that the handler can compare clickedButton() with it; every other way out leaves the link
    // alone.
    box->setStandardButtons(QMessageBox::Cancel);
    QPushButton *reconnect = box->addButton(tr("Reconnect"), QMessageBox::AcceptRole);
    connect(box, &QDialog::finished, this, [box, reconnect] {
        if (box->clickedButton() != reconnect)
            return;
        qInfo() << "[ctrl]"
                << "Reconnecting after an unanswered reset";
        // The connection is looked up when the operator answers, not when the box is made, as it
        // may have been replaced while the box was open.
        if (controller::connection::Connection *link = MainProviderInheritable::connection())
            link->recreate();
    });
}

void frmMain::onHeldAfterStop()
{
    scheduleControlsUpdate();
    showOnce(m_heldAfterStopBox,
        tr("The controller still holds the stopped job: it is in Hold with the job's lines in "
           "its buffer, and a start would run them. Reset the controller to clear them."));
}

// A reset makes the known parser state worthless and with it a read under way, so the flags are
// set to ask for a new one. An open question about an earlier unanswered reset is closed, since
// this reset takes its place. The running job is aborted.
void frmMain::onControllerResetting()
{
    m_parserStateStale = true;
    m_parserStateReading = false;
    if (m_resetUnansweredBox)
        m_resetUnansweredBox->close();
    m_mainExecutor->abort();
    scheduleControlsUpdate();
}

// Marked a second time on purpose: a tick between the two signals may have started a read and
// cleared the flag set by onControllerResetting.
void frmMain::onControllerReset() { m_parserStateStale = true; }

void frmMain::onBadFwVersion(int maj, int min, int mic)
{
    // Keeps onIdentificationFailed from adding a box of its own. Nothing here takes it back, as
    // the program ends once this box is closed.
    m_firmwareRefused = true;
    constexpr controller::FirmwareVersion lowest = controller::CncInfo::minimumFirmwareVersion();
    const QString text = tr("Firmware version of your CNC controller is not supported "
                            "(%1.%2.%3). Please upgrade to %4.%5.%6 or newer.")
                             .arg(maj)
                             .arg(min)
                             .arg(mic)
                             .arg(lowest.major())
                             .arg(lowest.minor())
                             .arg(lowest.micro());
    // Not modal to the application: the link and the log keep running
    // until the operator has read why the station ends.
    QMessageBox *box = showWarningMessage(this, tr("Attention!"), text, QMessageBox::NoButton);
    box->addButton(tr("Exit"), QMessageBox::AcceptRole);
    // Connected to finished and not to the button, so any way of closing the box ends the program.
    // The quit is queued and runs after the dialog has done its own closing.
    connect(box, &QDialog::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

// Sets up what depends on the controller that has answered. initSession runs the same way with and
// without a database object and is complete before the rest follows. The tool number is only asked
// for here and arrives later; the question about an interrupted job waits for the event loop.
void frmMain::onNewSession(controller::ControllerSession *session)
{
    // A new board's rows in one commit: each waits for the disk, and the
    // session's polls and any stop with it.
    controller::Controller *cnc = session->controller();
    if (SettingsBase *database = applicationDatabase())
        database->storeTogether([this, cnc] { initSession(cnc); });
    else
        initSession(cnc);
    // Asked once the session's start has finished.
    postToThread(this, [this] { m_restoreState->askRestore(); });
    readToolNumber();
    scheduleControlsUpdate();
}

void frmMain::initSession(controller::Controller *cnc)
{
    controller::CncInfo *info = cnc->info.object();
    // Set by controllerIdForKey when the board's key had no id yet. Only then are default nodes
    // created, with one for plasma added if the board has the height control for it; a known board
    // keeps the nodes it has stored.
    bool created = false;
    const int id = CncBaseSettings().controllerIdForKey(info->uniqueId(), created);
    info->setControllerId(id);
    // Macros first: the bindings name them, and the nodes' drivers name both.
    if (MacroManager *macros = macroManager())
        macros->loadMacros();
    if (CommandBindingManager *bindings = CommandBindingManager::instance())
        bindings->loadBindings();
    loadWorkProfiles();
    if (ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance()) {
        if (created) {
            QList<controller::Tool::ToolType> extra;
            if (info->hasPlasmaThc())
                extra << controller::Tool::Plasma;
            nodes->createDefaultNodes(extra);
        }
        // Loaded after the defaults were created, so a new board's nodes are among them, and
        // before the tasks are served, because these ask for the active node.
        nodes->loadNodes();
        giveTasksTheActiveNode();
    }
    if (GamepadManager *gamepads = GamepadManager::instance())
        gamepads->reconnectCurrent();
    m_cncSettings->setKey(info->modelName(), info->boardSerial());
}

// Asks for the parser state and takes the tool number out of the answer. On return the old number
// still stands. An answer without a tool leaves it unchanged, and the QPointer covers an answer
// that comes after the script variables have gone.
void frmMain::readToolNumber()
{
    controller::Controller *cnc = applicationController();
    const controller::command::TCommand command = cnc->readParserState();
    QPointer<ScriptVars> vars = m_scriptVars;
    connect(command.data(), &controller::command::Command::receivedResponse, this,
        [vars](const controller::command::TCommand &answered) {
            const std::optional<int> tool = extractToolNumber(answered->responseText());
            if (vars && tool)
                vars->setToolNumber(*tool);
        });
}

// Loads the profiles, sees to it that a base profile exists and then applies the rates, in this
// order, because the last step relies on the other two. Without a manager nothing happens.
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

// Runs at the start of a session and after each execution. Outside the advanced mode the
// controller's rates are left as they are.
void frmMain::applyBaseRatesInAdvancedMode()
{
    const AdvancedMode *advanced = AdvancedMode::instance();
    WorkProfileManager *profiles = WorkProfileManager::instance();
    if (profiles && advanced && advanced->isEnabled())
        profiles->setBasicConfigRates();
}

// The tests stand in order of weight. An alarm is shown in any situation, even before a session or
// during a jog. Errors before the session and errors during a jog are only logged. What remains
// opens a box.
void frmMain::onResponseError(const error::Error &error)
{
    if (error::CommandCategory::type(error) == error::CommandCategory::AlarmReply) {
        showAlarm(error.code(), controller::Controller::resetByStation(error));
        return;
    }
    // Before a session the errors answer the station's own queries after a
    // reset; a failed identification says so in a message of its own.
    const controller::Controller *cnc = applicationController();
    if (cnc && !cnc->session()) {
        qWarning() << "[ctrl]"
                   << "Error" << error.code() << "before the session";
        return;
    }
    // A line refused while the station jogs is taken for a jog piece: a box
    // would take the key presses that steer and end the jog. The console
    // shows the reply.
    if (m_jogController && m_jogController->isJogUnderWay()) {
        qWarning() << "[jog]"
                   << "Jog line refused, error" << error.code() << CncError::title(error.code());
        return;
    }
    showControllerError(error.code());
}

// With the properties window open the box becomes its child and stays in front of it; as a child
// of the main window it could end up behind.
QWidget *frmMain::controllerBoxParent()
{
    if (frmCncProperties *properties = frmCncProperties::instance())
        return properties;
    return this;
}

// Builds the box for one alarm, with buttons chosen by alarmActions from the code and from whether
// homing is enabled. open() does not block: the method returns while the box is up, and the
// operator's choice is carried out in the finished handler.
void frmMain::showAlarm(int code, const QString &cause)
{
    const int actions
        = alarmActions(code, m_controlFunctions && m_controlFunctions->isHomingEnabled());
    // The last probing line is held weakly, so it may be gone; an empty text is then passed
    // instead. If probeFailure has nothing to say about this code and line, the general
    // description of the alarm is used.
    const controller::command::TCommand probe = m_probeLine.toStrongRef();
    QString text = CncAlarm::probeFailure(code, probe ? probe->text() : QString());
    if (text.isEmpty())
        text = CncAlarm::description(code);
    if (!cause.isEmpty())
        text += QStringLiteral("\n\n") + cause;
    auto *box = new QMessageBox(QMessageBox::Critical,
        tr("Alarm %1: ").arg(code) + CncAlarm::title(code), text,
        (actions & AlarmActionOk) ? QMessageBox::Ok : QMessageBox::NoButton, controllerBoxParent());
    QPushButton *home = nullptr;
    QPushButton *reset = nullptr;
    if (actions & AlarmActionHome)
        home = box->addButton(tr("Home"), QMessageBox::ActionRole);
    if (actions & AlarmActionReset)
        reset = box->addButton(tr("Reset"), QMessageBox::ActionRole);
    // A box whose one button moves the machine would press it on Esc or on
    // closing; only the operator's own click may home or reset.
    auto dismissed = QSharedPointer<bool>::create(false);
    // The flag is shared by two lambdas that both outlive this method, hence the shared pointer.
    // The filter only notes that the box was dismissed; its false lets the box close as usual.
    InplaceFilter::create(box)->setFilter(
        [dismissed](QEvent *event) {
            // Only key presses and close events arrive here, and Close is tested first, so the
            // cast to a key event is reached for key presses alone.
            if (event->type() == QEvent::Close
                || static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel))
                *dismissed = true;
            return false;
        },
        { QEvent::KeyPress, QEvent::Close });
    connect(box, &QDialog::finished, this, [this, box, home, reset, dismissed] {
        QAbstractButton *clicked = *dismissed ? nullptr : box->clickedButton();
        // The null test belongs to the comparison: a button that was not offered leaves home or
        // reset null, and a dismissed box gives a null clicked. Without the test the two nulls
        // would be equal, and closing the box would home the machine.
        if (clicked && clicked == home) {
            qDebug() << "Home button is clicked";
            if (m_controlFunctions)
                m_controlFunctions->home();
        } else if (clicked && clicked == reset) {
            qDebug() << "Reset button is clicked";
            if (m_controlFunctions)
                m_controlFunctions->reset();
        } else if (clicked && clicked == box->button(QMessageBox::Ok)) {
            qDebug() << "OK button is clicked";
        }
        // Deleted later and not at once, because the box is the sender of the signal being
        // handled.
        box->deleteLater();
    });
    box->open();
}

// Keeps one visible box for each code in m_errorBoxes: twenty lines refused with the same code
// while its box is open give one box, a different code gets another. A code the constructor did
// not enter is not remembered and gets a new box each time.
void frmMain::showControllerError(int code)
{
    const auto known = m_errorBoxes.find(code);
    // Answered, a box is hidden at once and deleted later.
    if (known != m_errorBoxes.end() && known.value() && known.value()->isVisible())
        return;
    auto *box
        = new QMessageBox(QMessageBox::Warning, tr("Error %1: ").arg(code) + CncError::title(code),
            CncError::description(code), QMessageBox::Ok, controllerBoxParent());
    connect(box, &QDialog::finished, box, &QObject::deleteLater);
    if (known != m_errorBoxes.end())
        known.value() = box;
    box->open();
}

void frmMain::onModalStateNotRestored()
{
    showWarningMessage(this, windowTitle(),
        tr("The distance mode and units in use before the alarm could not be put back. "
           "Check them (\"$G\") before the next move."));
}

// Runs for each line written to the controller and looks for three things: a probing line, kept
// for the text of an alarm, a line whose answer matters to onCommandResponse, and a change of
// tool. It is on the path of a streaming job, so cheap text tests come before connections and
// parsing.
void frmMain::onCommandSent(const controller::command::TCommand &command)
{
    using controller::command::Command;
    QString text = command->text();
    // A weak reference remembers the line without prolonging the life of the command; showAlarm
    // copes with one that has gone.
    if (text.contains(QLatin1String("G38.")))
        m_probeLine = command.toWeakRef();
    // Only a program end or a probe line has anything in its answer for the
    // window; a streamed line is neither, and a connection per line costs.
    if (holdsProgramEnd(text) || isProbeLine(text))
        connect(command.data(), &Command::receivedResponse, this, &frmMain::onCommandResponse);
    // A quick way out for lines without a capital T. "G1 X5" ends here. "(TOP) G1 X5" goes on, but
    // with its comment stripped it holds no tool number and ends at the next test.
    if (!text.contains(QLatin1Char('T')))
        return;
    const std::optional<int> tool = extractToolNumber(stripGcodeComments(text));
    if (!tool)
        return;
    // The new number counts as soon as the line is written and is taken back if the command ends
    // badly. With tool 2 in use, "M6 T3" sets 3 at once, and an error puts 2 back. The handler
    // uses the plain pointer to the command, which is valid there because the command itself is
    // the sender.
    const int previous = m_scriptVars->toolNumber();
    m_scriptVars->setToolNumber(*tool);
    Command *sent = command.data();
    connect(sent, &Command::done, this, [this, sent, previous] {
        if (!sent->isOk())
            m_scriptVars->setToolNumber(previous);
    });
}

void frmMain::onMpgChanged()
{
    const controller::CncStatus *status = MainProviderInheritable::cncStatus();
    // In mobile app mode the flag is left as it is and only the actions are refreshed.
    if (status && !status->isMobileAppMode())
        m_parserStateStale = true;
    scheduleControlsUpdate();
}

void frmMain::onExecutionDone(Executable *executable)
{
    if (executable && executable->isAborted())
        m_parserStateStale = true;
}

void frmMain::onSpeedSyncTick(bool tick)
{
    if (tick)
        readParserStateIfDue();
}

// Sends one read of the parser state if all conditions hold: the link is open, the controller's
// info is valid, no homing is under way, the state is marked as out of date and no earlier read is
// unanswered. If one fails, the flags stay as they are and the next tick tries again.
void frmMain::readParserStateIfDue()
{
    controller::Controller *cnc = applicationController();
    const controller::connection::Connection *link = MainProviderInheritable::connection();
    const controller::CncInfo *info = MainProviderInheritable::cncInfo();
    if (!cnc || !link || !link->isOpen() || !info || !info->isValid() || !m_controlFunctions
        || m_controlFunctions->isHoming() || !m_parserStateStale || m_parserStateReading)
        return;
    // Lines the controller may still hold (a stop it kept its buffer over, a
    // read given up on) come first; a read behind them would only pile up.
    const controller::ISendQueue *queue = cnc->sendQueue.object();
    if (queue && queue->droppedUnansweredBytes() > 0)
        return;
    // The pair moves from due to under way, so the following ticks send nothing until the done
    // handler below sets both back.
    m_parserStateStale = false;
    m_parserStateReading = true;
    const controller::command::TCommand command = cnc->readParserState();
    // Only a read made while nothing executes gets this limit. During a run the answer may have to
    // wait behind lines of the job, and a late one is no sign of trouble.
    if (!m_mainExecutor->isExecuting())
        command->setResponseTimeout(2000);
    using controller::command::Command;
    // The view is tested when the answer comes, since onRelayout may have replaced it meanwhile.
    // value(0) gives an empty text if the answer has no lines.
    connect(command.data(), &Command::receivedResponse, this,
        [this](const controller::command::TCommand &answered) {
            // A read the queue refused holds its reason, no parser state.
            if (m_mainView && answered->isOk())
                m_mainView->setParserStateText(answered->responses().value(0));
        });
    // Marks the state as out of date again after each read, whether it went well or not. The flags
    // therefore allow one read at a time and do not end the reading: with the ticks going on, the
    // next one asks again.
    connect(command.data(), &Command::done, this, [this] {
        m_parserStateReading = false;
        m_parserStateStale = true;
    });
}

// Plasma needs both the machine function in the settings and valid info of a board with the height
// control. If either is missing, plasma is taken out of the gantry's tools. If both are there,
// plasma is the one tool offered, unless the advanced mode is on, which leaves the full list.
void frmMain::updateAvailableTools()
{
    const machine::MachineDescriptor *machines = machine::MachineDescriptor::instance();
    if (!machines)
        return;
    machine::Machine *gantry = machines->gantryMachine();
    const controller::CncInfo *info = MainProviderInheritable::cncInfo();
    const AdvancedMode *advanced = AdvancedMode::instance();
    const bool plasma = m_settings->isPlasma() && info && info->isValid() && info->hasPlasmaThc();
    machine::ToolList tools = gantry->supportedTools();
    if (!plasma)
        tools.removeAll(controller::Tool::Plasma);
    else if (!advanced || !advanced->isEnabled())
        tools = { controller::Tool::Plasma };
    gantry->setAvailableTools(tools);
}

void frmMain::onShowWorkReport(Executable *executable)
{
    // The beep comes with each report; the box needs the setting and an executable to take the
    // elapsed time from.
    QApplication::beep();
    if (!m_settings->showGcodeResult.value() || !executable)
        return;
    showInformationMessage(
        this, windowTitle(), tr("Job done.\nTime elapsed: %1").arg(executable->elapsedText()));
}

// Connects the title and the actions to the program now shown. The context object serves as
// receiver, so these connections end when it is deleted and are not undone by hand. Without a
// context only the refresh at the end is done.
void frmMain::onActiveProgramChanged()
{
    QObject *context = m_activeProgramHolder->activeProgramContext();
    if (context) {
        if (m_activeProgramHolder->isProbeProgramActive()) {
            if (auto *probe
                = dynamic_cast<HeightMapProbeProgram *>(m_activeProgramHolder->probeProgram())) {
                connect(&probe->heightMapData(), &HeightMapData::fileNameChanged, context,
                    [this] { updateWindowTitle(); });
            }
        } else if (auto *data = dynamic_cast<ProgramData *>(m_mainProgram->data())) {
            connect(data, &ProgramData::fileNameChanged, context, [this] { updateWindowTitle(); });
        }
        // The main program is watched whatever is shown, because updateControlsState bases the
        // save actions on it in probe mode.
        if (auto *data = dynamic_cast<ProgramData *>(m_mainProgram->data())) {
            connect(data, &ProgramData::hasLoadedLinesChanged, context,
                [this] { scheduleControlsUpdate(); });
        }
        const ProgramWithData *active = m_activeProgramHolder->activeProgram();
        auto *shown = active ? dynamic_cast<ProgramData *>(active->data()) : nullptr;
        // The main program has been connected just above; without the second test its signal would
        // be connected twice when it is the active one.
        if (shown && active != m_mainProgram) {
            connect(shown, &ProgramData::hasLoadedLinesChanged, context,
                [this] { scheduleControlsUpdate(); });
        }
    }
    updateWindowTitle();
    scheduleControlsUpdate();
}

// The strong reference ends with this method, so the pointer returned does not keep the executor
// alive. Use it at once or guard it with a QPointer, as connectProgramExecutor does for its later
// signals.
ProgramExecutor *frmMain::activeProgramExecutor() const
{
    const ProgramWithData *program = m_activeProgramHolder->activeProgram();
    return program ? program->mainExecutor().toStrongRef().data() : nullptr;
}

// Follows the active program to its new executor in three steps: a task's program is tracked for a
// later restore, the executor gets its watcher and aborter if it has none, and the window's own
// connections move over to it.
void frmMain::onMainExecutorChanged()
{
    if (auto *task = dynamic_cast<TaskProgram *>(m_activeProgramHolder->activeProgram()))
        m_restoreState->track(task);
    watchProgramExecutor();
    connectProgramExecutor();
}

void frmMain::watchProgramExecutor()
{
    const ProgramWithData *program = m_activeProgramHolder->activeProgram();
    const ProgramExecutor::SPtr executor
        = program ? program->mainExecutor().toStrongRef() : ProgramExecutor::SPtr();
    controller::Controller *cnc = applicationController();
    // The property marks an executor that has been set up already. Coming back to the same one
    // would otherwise give it a second watcher, and a hang would be reported twice.
    if (!executor || !cnc || executor->property("frmmain_tuned").toBool())
        return;
    executor->setProperty("frmmain_tuned", true);
    auto *watcher = new ExecutorWatcher(cnc, executor);
    connect(watcher, &ExecutorWatcher::hangDetected, this, &frmMain::onExecutorHang);
    executor->setAborter(new ExecutorAborter(m_settings->safePositionCommandsOnAbort()));
    executor->lifecycleHelper();
}

void frmMain::connectProgramExecutor()
{
    // The stored handles cut just the connections made here and leave the others of the same
    // executor alone. A handle whose executor has gone does no harm, since Qt then merely returns
    // false.
    for (const QMetaObject::Connection &connection : qAsConst(m_programConnections))
        disconnect(connection);
    m_programConnections.clear();
    ProgramExecutor *executor = activeProgramExecutor();
    if (!executor)
        return;
    using controller::command::Command;
    using controller::command::TCommand;
    m_programConnections << connect(
        executor, &ProgramExecutor::cmdCreated, this, [this, executor](const TCommand &command) {
            // The program's end resets the controller's work coordinate
            // system; the one in use comes back after a good end.
            if (command->context().data() != executor
                || (command->text() != QLatin1String("M2")
                    && command->text() != QLatin1String("M02")))
                return;
            // Saved when the line is sent, so before the controller has answered it and reset its
            // system. The other half is in the done handler below, which restores only after a
            // successful run.
            connect(command.data(), &Command::sent, this, [](const TCommand &) {
                if (controller::CoordinateSystem *system
                    = MainProviderInheritable::coordinateSystem()) {
                    system->save();
                    qDebug().noquote()
                        << "Restore coordinate system after M(0)2 to" << system->currentName();
                }
            });
        });
    // The handlers below test this pointer and do nothing once the executor is gone, where the
    // plain pointer would dangle.
    const QPointer<ProgramExecutor> guarded = executor;
    m_programConnections << connect(executor->signals(), &ExecutableSignals::done, this, [guarded] {
        if (!guarded || !guarded->isSuccessful())
            return;
        if (controller::CoordinateSystem *system = MainProviderInheritable::coordinateSystem())
            system->restore();
    });
    m_programConnections << connect(executor->signals(), &ExecutableSignals::errorOccurred, this,
        [this, guarded](const error::Error &error) {
            if (guarded)
                onProgramError(error, guarded);
        });
}

void frmMain::onRestoreOnAbort(bool remember)
{
    // Decides whether the job that has just ended can be resumed: it is either kept as interrupted
    // or closed as completed, after which there is nothing to restore from it.
    if (remember)
        m_restoreState->markTerminatedRemembered();
    else
        m_restoreState->markCompleted();
}

// The queue is dumped first, so the log shows it as the hang left it and not as the abort leaves
// it. M5 follows the abort with an empty context, so the spindle is told to stop although the
// program did not reach its own end.
void frmMain::onExecutorHang()
{
    if (controller::ISendQueue *queue = MainProviderInheritable::sendQueue())
        queue->dump();
    m_mainExecutor->abort();
    if (controller::Controller *cnc = applicationController())
        cnc->send(QStringLiteral("M5"), controller::command::CommandContext::Ptr());
    QApplication::beep();
    showCriticalMessage(this, windowTitle(), tr("G code translation unexpectedly stopped."));
}

// Sorts a run's error by its category. A failed check of a line, a line the send queue refused and
// an error from the controller each pause the run through pauseOnProgramError, with different
// texts. A failed macro only gets a box. Other categories are ignored, and so are all errors of a
// run already aborted.
void frmMain::onProgramError(const error::Error &error, ProgramExecutor *executor)
{
    if (executor->isAborted())
        return;
    const ProgramWithData *program = m_activeProgramHolder->activeProgram();
    const auto *data = program ? dynamic_cast<const ProgramData *>(program->data()) : nullptr;
    const auto lineText = [data](int index) {
        const ProgramLine *line = data ? data->lineAt(index) : nullptr;
        return line ? line->toString() : QString();
    };
    if (error.category() == error::CommandCheckCategory::instance()) {
        // The next index already lies one behind the line that failed, so it serves as the line's
        // number counted from one, and next - 1 as its index: with next at 8 the box shows "8: "
        // and the text of index 7.
        const int next = program ? program->nextCommandIndex() : 0;
        pauseOnProgramError(tr("Error") + QStringLiteral(":\n") + QString::number(next)
            + QStringLiteral(": ") + lineText(next - 1) + QLatin1Char('\n') + error.message());
        return;
    }
    // A line the send queue refused never reached the controller: the run
    // ends there, and what the controller holds of it is held while the
    // operator reads why. (A job's line refused only for the reports'
    // silence holds the job instead: onRunHeld.)
    const bool refused = error.category() == error::SendQueueCategory::instance();
    if (!refused && error.category() != error::CommandCategory::instance())
        return;
    // The boxes below quote the command carried by the error, so an error without one is not
    // shown.
    const controller::command::TCommand command = controller::command::commandFromError(error);
    if (!command)
        return;
    // The command comes from the macro and not from the program's text. The line quoted is
    // therefore the program's line that called the macro, taken from the program's own position.
    if (qobject_cast<MacroExecutor *>(command->context().data())) {
        QApplication::beep();
        const int next = program ? program->nextCommandIndex() : 0;
        showCriticalMessage(this, windowTitle(),
            tr("Macro call \"%1\" failed:\n\"%2\"\nG code program has been terminated.")
                .arg(lineText(next - 1), error.message()));
        return;
    }
    if (!command->isError())
        return;
    const QString entry = answeredLineEntry(command) + QLatin1Char('\n');
    if (refused) {
        pauseOnProgramError(tr("A line of the program was not sent to the controller:\n") + entry
            + QStringLiteral("\n") + tr("The program has been stopped there."));
        return;
    }
    pauseOnProgramError(tr("Error message(s) received:\n") + entry + QStringLiteral("\n\n")
        + tr("Some errors caught in executed G code program. Please fix the errors and repeat "
             "the program."));
}

// Does not block: the box appears, the feed hold goes out in the same call, and the run is stopped
// once the box is closed in whatever way. The hold byte is written straight to the connection, so
// it does not wait behind lines in the send queue.
void frmMain::pauseOnProgramError(const QString &text)
{
    QMessageBox *box = showWarningMessage(this, windowTitle(), text, QMessageBox::Abort);
    connect(box, &QDialog::finished, this, [this] { m_mainExecutor->stop(false); });
    QApplication::beep();
    // Held while the operator reads the box.
    if (controller::connection::Connection *link = MainProviderInheritable::connection())
        link->writeByte(controller::realtime::feedHold);
}

// Unlike pauseOnProgramError this keeps the run alive, so that the operator can go on with the
// refused line. The box is remembered in m_runHeldBox, through which the handlers in the
// constructor close it when the run goes on or ends by other means.
void frmMain::onRunHeld(const error::Error &refusal)
{
    const controller::command::TCommand command = controller::command::commandFromError(refusal);
    const QString entry = command ? answeredLineEntry(command) : refusal.message();
    if (m_runHeldBox)
        m_runHeldBox->close();
    QMessageBox *box = showWarningMessage(this, windowTitle(),
        tr("The program is paused at a line that was not sent to the controller:\n") + entry
            + QStringLiteral("\n\n")
            + tr("The machine is held. Once the controller reports again, Resume sends this line "
                 "and the rest of the program; Abort ends the program."),
        QMessageBox::Abort);
    m_runHeldBox = box;
    QPushButton *resume = box->addButton(tr("Resume"), QMessageBox::AcceptRole);
    // With Abort as the default button, the Enter key does not set the machine going again by
    // accident.
    box->setDefaultButton(QMessageBox::Abort);
    const auto offerResume
        = [this, resume] { resume->setEnabled(m_mainExecutor->canResumeHeldRun()); };
    // Whether Resume can be pressed is asked again on each of these signals. The box is the
    // context, so the connections end with it and never reach a deleted button.
    if (controller::CncStatus *status = MainProviderInheritable::cncStatus()) {
        connect(status, &controller::CncStatus::silenceChanged, box, offerResume);
        connect(status, &controller::CncStatus::statusChanged, box, offerResume);
        connect(status, &controller::CncStatus::reported, box, offerResume);
    }
    // Called once directly, so the button is right from the start and not only after the first
    // report.
    offerResume();
    // buttonClicked and not finished, because the box is also closed from code when the run
    // resumes or ends. Such a closing emits no buttonClicked and so does not stop a run that has
    // just gone on.
    connect(box, &QMessageBox::buttonClicked, this, [this, resume](QAbstractButton *button) {
        if (button == resume)
            m_mainExecutor->pauseOrResume();
        else
            m_mainExecutor->stop(false);
    });
    QApplication::beep();
    scheduleControlsUpdate();
}

void frmMain::onCommandResponse(const controller::command::TCommand &command)
{
    const QString text = command->responseText();
    // Acts only on an answer with "ok" but without "[Pgm End]". An error leaves the queue alone,
    // and so does an answer that carries the program end message.
    if (holdsProgramEnd(command->text()) && text.contains(QLatin1String("ok"))
        && !text.contains(QLatin1String("[Pgm End]"))) {
        // Lines behind the end must not run; a query behind it is answered.
        if (controller::ISendQueue *queue = MainProviderInheritable::sendQueue())
            queue->removeActing();
        m_parserStateStale = true;
    }
    if (!isProbeLine(command->text()))
        return;
    // Probing lines of a running program or of the probe executor are passed over; the script
    // variables take results of other senders, such as a line typed by hand.
    const QObject *context = command->context().data();
    if (qobject_cast<const GCodeExecutor *>(context)
        || qobject_cast<const ProbeExecutor *>(context))
        return;
    // The group ends at the next colon, so the flag behind the coordinates is left out:
    // "[PRB:1.000,2.000,-3.500:1]" gives "1.000,2.000,-3.500". Being static, the expression is
    // compiled once.
    static const QRegularExpression probe(QStringLiteral(".*PRB:([^:]*)"));
    const QRegularExpressionMatch match = probe.match(text);
    if (!match.hasMatch())
        return;
    const Vector6D values = controller::parseVector6D(match.captured(1));
    m_scriptVars->setProbeCoordinates(
        values[0], values[1], values[2], values[3], values[4], values[5]);
}

// The orchestrator has already changed its mode when this runs. "$C" toggles the mode in the
// controller, so the same line serves for entering and leaving, and each change must send it
// exactly once to keep both sides alike.
void frmMain::onCheckModeChanged()
{
    controller::Controller *cnc = applicationController();
    const ProgramsOrchestrator *programs = ProgramsOrchestrator::instance();
    if (!cnc || !programs)
        return;
    const controller::command::TCommand command
        = cnc->send(QStringLiteral("$C"), controller::command::CommandContext::Ptr());
    if (programs->checkMode())
        return;
    // Leaving check mode resets the controller's work coordinate system.
    controller::CoordinateSystem *system = MainProviderInheritable::coordinateSystem();
    // Saved before the answer to "$C" is handled, while the system in use is still known; the done
    // handler puts it back and marks the parser state as out of date.
    if (system)
        system->save();
    connect(command.data(), &controller::command::Command::done, this, [this] {
        if (controller::CoordinateSystem *current = MainProviderInheritable::coordinateSystem())
            current->restore();
        m_parserStateStale = true;
    });
}

// Hooks up a new task list in three ways: new tasks get their defaults, a start is refused if the
// controller or an executor is missing, and a task's program is lent to the probe mode as
// background while it is loaded.
void frmMain::onTaskListCreated(ProgramTaskList *list)
{
    connect(list, &ProgramTaskList::newTaskCreated, this, [this, list](ProgramTask *task) {
        // Announced before it joins the list.
        if (list->count() == 0 || !m_settings->gcodePauseBeforeNextTask.value())
            task->setPauseBeforeTaskStart(false);
        // Without a configuration the mode is Milling. A task made before a session starts this
        // way and is corrected by giveTasksTheActiveNode.
        const controller::config::Config *config = MainProviderInheritable::config();
        const controller::Tool::ToolType mode
            = config ? config->toolMode() : controller::Tool::Milling;
        task->setMode(mode);
        const ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance();
        const executivenode::ExecutiveNode *node = nodes ? nodes->activeNode() : nullptr;
        // A node for another kind of tool is not chosen. The task then has no executor, and the
        // start check below asks the operator to select one.
        if (node && node->toolType() == mode)
            task->setSelectedExecutors(node->idText());
        // The two settings work independently of each other. The macros are taken from the
        // settings as the task is created, so tasks already in the list are not touched by a later
        // change.
        if (m_settings->macrosBeforeTaskStart.value()) {
            task->setMacroCallBefore(true);
            task->appendMacrosBefore(m_settings->macroBefore.value());
        }
        if (m_settings->macrosAfterTaskComplete.value()) {
            task->setMacroCallAfter(true);
            task->appendMacrosAfter(m_settings->macroAfter.value());
        }
    });
    if (Executable *run = list->executable()) {
        connect(run->signals(), &ExecutableSignals::started, this, [this, list, run] {
            // Without a session no task has an executor: the controller is
            // the reason, not the tasks.
            if (!isControllerIdentified()) {
                run->abort(true);
                showCriticalMessage(this, windowTitle(),
                    tr("The job cannot start: the controller did not identify itself."));
                return;
            }
            // The first enabled task without an executor ends the start; disabled tasks do not
            // count. Rows count from zero and the message from one, so row 2 is named as task 3.
            for (int row = 0; row < list->count(); ++row) {
                const ProgramTask *task = list->task(row);
                if (!task || !task->isEnabled() || !task->selectedExecutors().isEmpty())
                    continue;
                run->abort(true);
                showCriticalMessage(this, task->fileName(),
                    tr("At least one executor should be selected for task %1").arg(row + 1));
                return;
            }
        });
    }
    connect(list, &ProgramTaskList::taskAboutToLoad, this, [this](ProgramTask *task) {
        AProgramData *data = task->programData();
        if (!data)
            return;
        // Drops what an earlier load connected from the same data to this window. Without it a
        // task loaded twice would run each handler twice.
        disconnect(data, nullptr, this, nullptr);
        connect(data, &AProgramData::dataLoad, this, [this, data] {
            if (auto *programData = dynamic_cast<ProgramData *>(data))
                m_activeProgramHolder->setProbeBackgroundProgram(programData->program());
        });
        connect(data, &AProgramData::dataUnload, this, [this, data] {
            // Cuts all three connections, the one to destroyed included, since the background is
            // cleared right here. The next load passes through taskAboutToLoad and connects them
            // anew.
            disconnect(data, nullptr, this, nullptr);
            m_activeProgramHolder->setProbeBackgroundProgram(nullptr);
        });
        // A task removed without unloading leaves no program behind.
        connect(data, &QObject::destroyed, this,
            [this] { m_activeProgramHolder->setProbeBackgroundProgram(nullptr); });
    });
}
