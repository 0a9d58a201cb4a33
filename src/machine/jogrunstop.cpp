/*
 * Judges the status reports that follow a jog and stops the machine when one shows an unexpected
 * run. watch subscribes and judges the current status at once, so the watch may end within that
 * same call. Otherwise onReported waits through the jogging reports, and the first one of another
 * state ends the watch and decides about the stop.
 */
#include "jogrunstop.h"

#include "imainexecutor.h"

#include "controller/controller.h"
#include "controller/executors/machinestop.h"
#include "controller/isendqueue.h"
#include "controller/status/cncstatus.h"

#include <QDebug>

JogRunStop::JogRunStop(controller::Controller *controller, IMainExecutor *executor)
    : m_controller(controller)
    , m_executor(executor)
{ }

JogRunStop::~JogRunStop() = default;

void JogRunStop::watch()
{
    const controller::CncStatus *status = m_controller->status.object();
    if (!status || m_watch)
        return;
    m_watch = connect(status, &controller::CncStatus::reported, this, &JogRunStop::onReported);
    onReported();
}

void JogRunStop::onReported()
{
    const controller::CncStatus *status = m_controller->status.object();
    if (!status || status->isJog())
        return;
    endWatch();
    // A run of the station's own is the executor's to stop.
    if (m_stopping || !status->isRun() || !m_controller->isOnlineWithoutMpg()
        || (m_executor && m_executor->isExecuting()))
        return;
    qWarning() << "[jog]"
               << "the controller turned the jog into a run; stopped as a run";
    stopRun();
}

void JogRunStop::endWatch()
{
    disconnect(m_watch);
    m_watch = {};
}

void JogRunStop::stopRun()
{
    // Set ahead of the stop, so isActive holds and onReported starts no second one until the last
    // callback clears it.
    m_stopping = true;
    if (controller::ISendQueue *queue = m_controller->sendQueue.object())
        queue->remove(true, nullptr);
    controller::stopMachine(
        m_controller, this, [] { return true; }, [this] { m_stopping = false; });
}
