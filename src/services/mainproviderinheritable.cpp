#include "services/mainproviderinheritable.h"

#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "machine/aapplication.h"
#include "machine/ijogcontroller.h"
#include "machine/imainexecutor.h"
#include "services/icontrolfunctions.h"
#include "settings/database/mainprovider.h"

namespace {

MainSettings *registeredSettings = nullptr;

} // namespace

MainProviderInheritable::MainProviderInheritable() = default;

MainProviderInheritable::~MainProviderInheritable() = default;

void MainProviderInheritable::setMainSettings(MainSettings *mainSettings)
{
    registeredSettings = mainSettings;
}

MainProvider *MainProviderInheritable::mainProvider() { return ::mainProvider(); }
MainSettings *MainProviderInheritable::mainSettings() { return registeredSettings; }
controller::Controller *MainProviderInheritable::controller()
{
    AApplication *application = AApplication::instance();
    return application ? application->controller() : nullptr;
}
controller::CncDataProxyProvider *MainProviderInheritable::cncDataProvider()
{
    return controller();
}
controller::CncInfo *MainProviderInheritable::cncInfo() { return controller()->info.object(); }
controller::config::Config *MainProviderInheritable::config()
{
    return controller()->config.object();
}
controller::CncStatus *MainProviderInheritable::cncStatus()
{
    return controller()->status.object();
}
controller::ISendQueue *MainProviderInheritable::sendQueue()
{
    return controller()->sendQueue.object();
}
controller::connection::Connection *MainProviderInheritable::connection()
{
    return controller()->connection.object();
}
controller::CncGrblParams *MainProviderInheritable::cncGrblParams()
{
    return controller()->grblParams.object();
}
controller::CoordinateSystem *MainProviderInheritable::coordinateSystem()
{
    return controller()->coordinateSystem.object();
}
controller::WorkPosition *MainProviderInheritable::workPosition()
{
    return controller()->workPosition.object();
}

bool MainProviderInheritable::isControllerOnline() { return controller()->isOnlineWithoutMpg(); }

bool MainProviderInheritable::isControllerStatusValid()
{
    return controller()->isOnlineWithValidStatus();
}

bool MainProviderInheritable::isMachineAvailable() const
{
    if (m_mainExecutor && m_mainExecutor->isExecuting())
        return false;
    if (m_controlFunctions) {
        if (const IJogController *jog = m_controlFunctions->jogController();
            jog && jog->isJogging())
            return false;
    }
    return isControllerOnline();
}

bool MainProviderInheritable::isMachineReady() const
{
    return isMachineAvailable() && cncStatus()->isIdle();
}

void MainProviderInheritable::bindMachineStateChanges(
    QObject *context, const std::function<void()> &function) const
{
    QObject::connect(cncStatus(), &controller::CncStatus::statusChanged, context, function);
    if (m_mainExecutor) {
        MainExecutorEvents *events = m_mainExecutor->events();
        QObject::connect(events, &MainExecutorEvents::executionStarted, context,
            [function](Executable *) { function(); });
        QObject::connect(events, &MainExecutorEvents::executionDone, context,
            [function](Executable *) { function(); });
    }
    if (m_controlFunctions) {
        if (IJogController *jog = m_controlFunctions->jogController())
            QObject::connect(jog, &IJogController::joggingChanged, context, function);
    }
}

void MainProviderInheritable::initChild(MainProviderInheritable *child) const
{
    child->setServices(
        m_mainExecutor, m_controlFunctions, m_scriptVars, m_activeProgramHolder, m_taskListHolder);
    child->onInitDone();
}

void MainProviderInheritable::onInitDone() { }

void MainProviderInheritable::setServices(IMainExecutor *mainExecutor,
    IControlFunctions *controlFunctions, ScriptVars *scriptVars,
    ActiveProgramHolder *activeProgramHolder, TaskListHolder *taskListHolder)
{
    m_mainExecutor = mainExecutor;
    m_controlFunctions = controlFunctions;
    m_scriptVars = scriptVars;
    m_activeProgramHolder = activeProgramHolder;
    m_taskListHolder = taskListHolder;
}
