/*
 * Tells a panel whether the machine can take work, and passes five service pointers down from a
 * parent to its children. The checks join two sources: the controller's state, asked for at each
 * call, and the executor and jog controller held in this object. A service that was not set counts
 * as idle, so the checks can be used before setServices, but not before there is a controller.
 */
#include "mainproviderinheritable.h"

#include "application.h"
#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "machine/ijogcontroller.h"
#include "machine/imainexecutor.h"
#include "managers.h"
#include "services/icontrolfunctions.h"

MainProviderInheritable::MainProviderInheritable() = default;

MainProviderInheritable::~MainProviderInheritable() = default;

MainProvider *MainProviderInheritable::mainProvider() { return Application::instance(); }
MainSettings *MainProviderInheritable::mainSettings() { return Managers::mainSettings(); }
controller::Controller *MainProviderInheritable::controller() { return Managers::controller(); }
controller::CncDataProxyProvider *MainProviderInheritable::cncDataProvider()
{
    return Managers::cncDataProvider();
}
controller::CncInfo *MainProviderInheritable::cncInfo() { return Managers::cncInfo(); }
controller::config::Config *MainProviderInheritable::config() { return Managers::config(); }
controller::CncStatus *MainProviderInheritable::cncStatus() { return Managers::cncStatus(); }
controller::ISendQueue *MainProviderInheritable::sendQueue() { return Managers::sendQueue(); }
controller::connection::Connection *MainProviderInheritable::connection()
{
    return Managers::connection();
}
controller::CncGrblParams *MainProviderInheritable::cncGrblParams()
{
    return Managers::cncGrblParams();
}
controller::CoordinateSystem *MainProviderInheritable::coordinateSystem()
{
    return Managers::coordinateSystem();
}
controller::WorkPosition *MainProviderInheritable::workPosition()
{
    return Managers::workPosition();
}

bool MainProviderInheritable::isControllerOnline() { return controller()->isOnlineWithoutMpg(); }

bool MainProviderInheritable::isControllerStatusValid()
{
    return controller()->isOnlineWithValidStatus();
}

// Cheap local refusals come first: a running program, then a jog. With neither service set, the
// answer is simply isControllerOnline().
bool MainProviderInheritable::isMachineAvailable() const
{
    if (m_mainExecutor && m_mainExecutor->isExecuting())
        return false;
    if (m_controlFunctions) {
        // The control functions may have no jog controller; that counts as not jogging.
        if (const IJogController *jog = m_controlFunctions->jogController();
            jog && jog->isJogging())
            return false;
    }
    return isControllerOnline();
}

// The status is read only after availability is established, because && stops at the first false.
bool MainProviderInheritable::isMachineReady() const
{
    return isMachineAvailable() && cncStatus()->isIdle();
}

// The function is not called here, so the caller does its own first update. Services that are null
// now are skipped and not connected later: set them before binding. Binding twice makes the
// function run twice per change. The connections end with the context object.
void MainProviderInheritable::bindMachineStateChanges(
    QObject *context, const std::function<void()> &function) const
{
    QObject::connect(cncStatus(), &controller::CncStatus::statusChanged, context, function);
    if (m_mainExecutor) {
        // The wrapper drops the Executable argument and holds its own copy of the function, which
        // therefore may be a temporary.
        QObject::connect(m_mainExecutor->events(), &MainExecutorEvents::executionStarted, context,
            [function](Executable *) { function(); });
    }
    if (m_controlFunctions) {
        if (IJogController *jog = m_controlFunctions->jogController())
            QObject::connect(jog, &IJogController::joggingChanged, context, function);
    }
}

// The child gets the pointers as they are now, so this object needs its own services first; a
// later setServices here does not reach the child.
void MainProviderInheritable::initChild(MainProviderInheritable *child) const
{
    child->setServices(
        m_mainExecutor, m_controlFunctions, m_scriptVars, m_activeProgramHolder, m_taskListHolder);
    // Comes after setServices so that code run from it can already use the services and initialise
    // children of its own.
    child->onInitDone();
}

void MainProviderInheritable::onInitDone() { }

// Replaces all five at once, null included. The objects stay owned by others and must outlive
// their use here.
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
