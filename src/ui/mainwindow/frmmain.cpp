#include "frmmain.h"

#include "app/base/advancedmode.h"
#include "app/gui/dynamicorientation.h"
#include "app/gui/thememanager.h"
#include "controller/cncinfo.h"
#include "controller/cncparserstate.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/gcodeprogram.h"
#include "logger/logger.h"
#include "machine/applicationcontroller.h"
#include "machine/heightmapprobeprogram.h"
#include "machine/jogcontroller.h"
#include "scripting/macromanager.h"
#include "scripting/scriptvars.h"
#include "services/commandbindingmanager.h"
#include "services/control/controlfunctions.h"
#include "services/control/toolcontrol.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/mainexecutor.h"
#include "services/workprofilemanager.h"
#include "settings/database/cncbasesettings.h"
#include "settings/database/scriptvarssettings.h"
#include "settings/mainsettings.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"
#include "util/postable.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>

frmMain::frmMain(MainSettings *settings, QWidget *parent)
    : QMainWindow(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QCoreApplication::applicationName());
    // The log window will start the log thread; until it exists, the window does.
    logger::Logger::instance(qApp)->start();
    initScriptVars();
    initServices();
    // A task may have run with another profile: the controller returns to
    // its own rates.
    connect(m_mainExecutor->events(), &MainExecutorEvents::executionDone, this,
        &frmMain::applyBaseRatesInAdvancedMode);
    if (controller::Controller *cnc = applicationController())
        connect(cnc, &controller::Controller::newSession, this, &frmMain::onNewSession);
    // The theme is applied once the services are built, when this runs.
    postToThread(this, [] {
        if (ThemeManager *theme = ThemeManager::instance())
            theme->refresh();
    });
    // A quit that does not close the window (a termination signal) still
    // keeps what the operator changed.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &frmMain::saveSettings);
    // Panels find it among the window's children to learn the orientation.
    auto *orientation = new DynamicOrientation(this);
    orientation->start(this);
}

frmMain::~frmMain()
{
    // Each before what it borrows: the control functions the jog controller,
    // both the main executor.
    delete m_controlFunctions;
    delete m_jogController;
}

void frmMain::closeEvent(QCloseEvent *event)
{
    saveSettings();
    QMainWindow::closeEvent(event);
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

// The executor is the first link of the chain that hands the services down:
// it takes them where it has none yet, and the window takes them from it.
void frmMain::initServices()
{
    m_taskListHolder = std::make_unique<TaskListHolder>();
    ProgramTaskList *tasks = m_taskListHolder->create(QString());
    // A program file named on the command line becomes the first task.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1 && QFileInfo(arguments.last()).isFile())
        tasks->addTasks({ arguments.last() }, false);
    m_activeProgramHolder = std::make_unique<ActiveProgramHolder>(new HeightMapProbeProgram);
    m_activeProgramHolder->setMainProgram(new GCodeProgram);
    m_activeProgramHolder->setActiveProgram(nullptr);
    m_mainExecutor
        = std::make_unique<MainExecutor>(m_taskListHolder.get(), m_activeProgramHolder.get());
    if (controller::Controller *cnc = applicationController())
        initControlFunctions(cnc);
    m_mainExecutor->initServices(m_controlFunctions, m_scriptVars);
    m_mainExecutor->initChild(this);
    if (m_controlFunctions)
        initChild(m_controlFunctions);
}

void frmMain::initControlFunctions(controller::Controller *cnc)
{
    // Jogging gives way to the executor's runs.
    m_jogController = new JogController(cnc, m_mainExecutor.get());
    m_jogController->setParent(this);
    m_controlFunctions = new ControlFunctions(m_jogController, this);
    connect(m_controlFunctions, &ControlFunctions::doReset, cnc, &controller::Controller::reset);
    controller::CncParserState *parserState = cnc->parserState.object();
    ToolControl *tool = m_controlFunctions->toolControl();
    connect(parserState, &controller::CncParserState::spindleSpeedChanged, tool,
        [parserState, tool] { tool->onCncSpeedChanged(parserState->spindleSpeed()); });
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

void frmMain::saveSettings() { m_settings->save(); }
