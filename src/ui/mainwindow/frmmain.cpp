#include "frmmain.h"

#include "app/gui/dynamicorientation.h"
#include "app/gui/thememanager.h"
#include "controller/cncinfo.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/gcodeprogram.h"
#include "logger/logger.h"
#include "machine/applicationcontroller.h"
#include "machine/heightmapprobeprogram.h"
#include "scripting/macromanager.h"
#include "scripting/scriptvars.h"
#include "services/commandbindingmanager.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/mainexecutor.h"
#include "services/workprofilemanager.h"
#include "settings/database/cncbasesettings.h"
#include "settings/database/scriptvarssettings.h"
#include "settings/mainsettings.h"
#include "util/postable.h"

#include <QCloseEvent>
#include <QCoreApplication>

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

frmMain::~frmMain() = default;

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
    m_activeProgramHolder = std::make_unique<ActiveProgramHolder>(new HeightMapProbeProgram);
    m_activeProgramHolder->setMainProgram(new GCodeProgram);
    m_activeProgramHolder->setActiveProgram(nullptr);
    // The task-list holder comes with the task lists.
    m_mainExecutor = std::make_unique<MainExecutor>(nullptr, m_activeProgramHolder.get());
    m_mainExecutor->initServices(nullptr, m_scriptVars);
    m_mainExecutor->initChild(this);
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
    if (WorkProfileManager *profiles = WorkProfileManager::instance())
        profiles->loadProfiles(id);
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

void frmMain::saveSettings() { m_settings->save(); }
