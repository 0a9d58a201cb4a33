/*
 * Sends jog lines and cancels them without disturbing a program's run. Each line goes out in one
 * shared context, so whether a jog is pending is read from that context and not kept in a flag.
 * Both ways of stopping meet in cancel, which takes queued lines out first and then lets the
 * context write the cancel byte, at once or after the outstanding answers. Releases and refused
 * lines also start the run stop's watch.
 */
#include "jogcmdsender.h"

#include "imainexecutor.h"
#include "jogcontext.h"
#include "jogrunstop.h"

#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/isendqueue.h"
#include "controller/machineaccount.h"
#include "controller/realtimebytes.h"
#include "controller/status/cncstatus.h"

#include <QDebug>

using controller::command::CommandContext;

JogCmdSender::JogCmdSender(controller::Controller *controller, IMainExecutor *executor)
    : CommandSender(controller)
    , m_controller(controller)
    , m_executor(executor)
    , m_jogContext(SharedPtrDelayedDelete::makeShared<JogContext>([this] {
        // The link is looked up at each write, since there may be none by then. The callback uses
        // this sender, which is why the destructor takes it away from the context.
        if (controller::connection::Connection *link = connection())
            link->writeRealtime(controller::realtime::jogCancel);
        qDebug() << "[jog]"
                 << "jog cancel written";
    }))
    , m_runStop(std::make_unique<JogRunStop>(controller, executor))
{
    // Queued: the stop clears the queue, which is still taking the reply in.
    QObject::connect(jogCancel(), &JogContext::lineRefused, m_runStop.get(), &JogRunStop::watch,
        Qt::QueuedConnection);
}

// The context lives on while commands hold it.
JogCmdSender::~JogCmdSender() { jogCancel()->forgetWriter(); }

JogContext *JogCmdSender::jogCancel() const
{
    // The cast holds because the constructor makes the context as a JogContext and the class
    // offers no way to replace it.
    return static_cast<JogContext *>(m_jogContext.data());
}

bool JogCmdSender::canJog() const
{
    const controller::CncStatus *cncStatus = status();
    // No status counts as not ready, while no executor counts as nothing running.
    return m_controller->takesLines() && cncStatus && cncStatus->isIdleOrJog()
        && !(m_executor && m_executor->isExecuting());
}

bool JogCmdSender::canStop() const
{
    if (canJog())
        return true;
    return m_controller->isOnlineWithoutMpg()
        && ((m_executor && m_executor->isExecuting())
            || controller::MachineAccount(m_controller).needsStop());
}

bool JogCmdSender::isJogging() const { return !m_jogContext->isEmpty(); }

bool JogCmdSender::isJogUnderWay() const { return isJogging() || m_runStop->isActive(); }

controller::command::TCommand JogCmdSender::sendJog(const QString &text)
{
    return send(QStringLiteral("$J=") + text, m_jogContext);
}

void JogCmdSender::sendJogLines(const QStringList &lines)
{
    for (const QString &line : lines)
        sendJog(line);
}

void JogCmdSender::stopJog() { cancel(false); }

void JogCmdSender::stopJogAfterAnswers()
{
    // The watch starts before the cancel and does not depend on it: cancel returns early when
    // jogging is not allowed, for instance once a run has begun.
    m_runStop->watch();
    cancel(true);
}

bool JogCmdSender::isCancelPending() const { return jogCancel()->isCancelPending(); }

void JogCmdSender::cancel(bool waitForAnswers)
{
    if (!canJog())
        return;
    // A line still in the controller's buffer would run after the cancel;
    // one still in the queue never goes out.
    if (controller::ISendQueue *queue = sendQueue())
        queue->remove(false, m_jogContext.data());
    qDebug() << "[jog]"
             << "stopJog" << jogCancel()->unansweredCount() << "unanswered";
    jogCancel()->cancel(waitForAnswers);
}

controller::config::Config *JogCmdSender::config() const { return m_controller->config.object(); }

controller::connection::Connection *JogCmdSender::connection() const
{
    return m_controller->connection.object();
}

controller::CncStatus *JogCmdSender::status() const { return m_controller->status.object(); }

controller::ISendQueue *JogCmdSender::sendQueue() const { return m_controller->sendQueue.object(); }
