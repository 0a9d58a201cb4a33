/*
 * Gives its subclasses two kinds of access. The static accessors look the controller up through
 * the application on each call, so they keep no pointer to it. The five services are instead
 * stored per object and passed down by initChild. The readiness tests combine both: isMachineReady
 * builds on isMachineAvailable, which builds on isControllerOnline, and notReadyReason walks the
 * same conditions to name one that fails.
 */
#include "services/mainproviderinheritable.h"

#include "controller/controller.h"
#include "controller/sendqueuecategory.h"
#include "controller/status/cncstatus.h"
#include "machine/aapplication.h"
#include "machine/ijogcontroller.h"
#include "machine/imainexecutor.h"
#include "services/icontrolfunctions.h"
#include "settings/database/mainprovider.h"

#include <QCoreApplication>

namespace {

// One pointer for the whole program, not owned here; registering null clears it.
MainSettings *registeredSettings = nullptr;

} // namespace

MainProviderInheritable::MainProviderInheritable() = default;

MainProviderInheritable::~MainProviderInheritable() = default;

void MainProviderInheritable::setMainSettings(MainSettings *mainSettings)
{
    registeredSettings = mainSettings;
}

// The leading :: picks the free function; without it the name would mean this member and the call
// would never end.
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
// Each part of the controller, or null before the controller exists: a call
// then, as a window built before the session makes, must not crash.
controller::CncInfo *MainProviderInheritable::cncInfo()
{
    controller::Controller *cnc = controller();
    return cnc ? cnc->info.object() : nullptr;
}
controller::config::Config *MainProviderInheritable::config()
{
    controller::Controller *cnc = controller();
    return cnc ? cnc->config.object() : nullptr;
}
controller::CncStatus *MainProviderInheritable::cncStatus()
{
    controller::Controller *cnc = controller();
    return cnc ? cnc->status.object() : nullptr;
}
controller::ISendQueue *MainProviderInheritable::sendQueue()
{
    controller::Controller *cnc = controller();
    return cnc ? cnc->sendQueue.object() : nullptr;
}
controller::connection::Connection *MainProviderInheritable::connection()
{
    controller::Controller *cnc = controller();
    return cnc ? cnc->connection.object() : nullptr;
}
controller::CncGrblParams *MainProviderInheritable::cncGrblParams()
{
    controller::Controller *cnc = controller();
    return cnc ? cnc->grblParams.object() : nullptr;
}
controller::CoordinateSystem *MainProviderInheritable::coordinateSystem()
{
    controller::Controller *cnc = controller();
    return cnc ? cnc->coordinateSystem.object() : nullptr;
}
controller::WorkPosition *MainProviderInheritable::workPosition()
{
    controller::Controller *cnc = controller();
    return cnc ? cnc->workPosition.object() : nullptr;
}

bool MainProviderInheritable::isControllerOnline()
{
    const controller::Controller *cnc = controller();
    return cnc && cnc->takesLines();
}

bool MainProviderInheritable::isControllerOnlineForStops()
{
    const controller::Controller *cnc = controller();
    return cnc && cnc->isOnlineWithoutMpg();
}

QString MainProviderInheritable::linesRefusedReason()
{
    const controller::Controller *cnc = controller();
    return cnc ? cnc->linesRefusedReason() : QString();
}

bool MainProviderInheritable::isControllerStatusValid()
{
    const controller::Controller *cnc = controller();
    return cnc && cnc->isOnlineWithValidStatus();
}

bool MainProviderInheritable::isControllerIdentified()
{
    return controller()->session() != nullptr;
}

bool MainProviderInheritable::isMachineAvailable() const
{
    // A service that was not handed down counts as not busy: with neither of them set, the
    // controller alone decides.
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
    // A silent controller's last Idle is no state: its lines that may act
    // are refused.
    const controller::CncStatus *status = cncStatus();
    // The order matters: status is null without a controller, and isMachineAvailable is false
    // then, so the reads after it are not reached.
    return isMachineAvailable() && status->isIdle() && !status->isSilent();
}

QString MainProviderInheritable::notReadyReason() const
{
    if (isMachineReady())
        return {};
    // The class is no QObject and has no tr(), so the texts are looked up under its name as the
    // context.
    const auto text = [](const char *source) {
        return QCoreApplication::translate("MainProviderInheritable", source);
    };
    // These checks follow the order of isMachineAvailable: with a job still running on a
    // disconnected controller, the operator reads about the job.
    if (m_mainExecutor && m_mainExecutor->isExecuting())
        return text("A job or a macro is running.");
    const IJogController *jog = m_controlFunctions ? m_controlFunctions->jogController() : nullptr;
    if (jog && jog->isJogging())
        return text("The machine is jogging.");
    const controller::CncStatus *status = cncStatus();
    if (!isControllerOnline()) {
        // Asked before the general refusal, so the app is named even when the controller gives a
        // reason of its own.
        if (status && status->isMobileAppMode())
            return text("The mobile app has control of the machine.");
        const QString refused = linesRefusedReason();
        return refused.isEmpty() ? text("The controller is not connected.") : refused;
    }
    // Online means there is a controller, so status needs no null test from here on. Silence is
    // named before the status, which is only the last one heard.
    if (status->isSilent())
        return error::SendQueueCategory::make(error::SendQueueCategory::ReportsSilent).message();
    // Only the Idle test is left to have failed. A statusName() of "Hold" would read "The machine
    // is Hold, not Idle."
    return text("The machine is %1, not Idle.").arg(status->statusName());
}

// What is missing now is skipped and not connected later, so bind once the services were handed
// down, as in onInitDone. The function is not called here; a caller that needs a first update
// makes it itself. The connections end with context, and binding twice makes the function run
// twice per change.
void MainProviderInheritable::bindMachineStateChanges(
    QObject *context, const std::function<void()> &function) const
{
    if (controller::CncStatus *status = cncStatus()) {
        QObject::connect(status, &controller::CncStatus::statusChanged, context, function);
        QObject::connect(status, &controller::CncStatus::silenceChanged, context, function);
    }
    // Whether lines go at all changes without a change of status.
    if (controller::Controller *cnc = controller())
        QObject::connect(cnc, &controller::Controller::framingChanged, context, function);
    if (m_mainExecutor) {
        MainExecutorEvents *events = m_mainExecutor->events();
        // The lambdas copy function, since the reference is only good during this call.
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
    // The child gets the pointers as they are now: a later setServices on this object does not
    // reach it.
    child->setServices(
        m_mainExecutor, m_controlFunctions, m_scriptVars, m_activeProgramHolder, m_taskListHolder);
    // Last, so that an override can use the services and pass them on to children of its own.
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
