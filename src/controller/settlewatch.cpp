/*
 * Waits until the machine has come to rest with no lines left, and reports the outcome once
 * through settled(). start() subscribes to status reports, the link's closing and the controller's
 * reset; whichever decides first ends the watch.
 */
#include "settlewatch.h"

#include "connection/connection.h"
#include "controller.h"
#include "isendqueue.h"
#include "status/cncstatus.h"

namespace controller {

SettleWatch::SettleWatch(Controller *controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
{ }

void SettleWatch::start()
{
    connection::Connection *link = m_controller ? m_controller->connection.object() : nullptr;
    CncStatus *status = m_controller ? m_controller->status.object() : nullptr;
    // Here settled(false) is emitted inside start(), so receivers must be connected before the
    // call.
    if (!link || !status || !link->isOpen()) {
        finish(false);
        return;
    }
    m_report = connect(status, &CncStatus::reported, this, &SettleWatch::onReport);
    m_closed = connect(link, &connection::Connection::closed, this, [this] { finish(false); });
    m_reset = connect(m_controller, &Controller::reseting, this, [this] { finish(false); });
}

void SettleWatch::onReport()
{
    const CncStatus *status = m_controller ? m_controller->status.object() : nullptr;
    ISendQueue *queue = m_controller ? m_controller->sendQueue.object() : nullptr;
    if (!status || !queue || status->isAlarm()) {
        finish(false);
        return;
    }
    // Idle alone is not enough, as lines may still be unanswered or queued; otherwise the next
    // report decides.
    if (queue->sentCount() == 0 && queue->queuedCount(nullptr) == 0 && status->isIdle())
        finish(true);
}

void SettleWatch::finish(bool done)
{
    if (m_finished)
        return;
    m_finished = true;
    disconnect(m_report);
    disconnect(m_closed);
    disconnect(m_reset);
    Q_EMIT settled(done);
}

} // namespace controller
