#include "executoraborter.h"

#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/coordinatesystem.h"
#include "controller/sendqueue.h"
#include "controller/status/cncstatus.h"
#include "controllerexecutioncontext.h"
#include "machinestop.h"
#include "util/executable.h"

#include <QDebug>

using controller::command::Command;
using controller::command::TCommand;

namespace {

const QString leaveCheckModeCommand = QStringLiteral("$C");

} // namespace

ExecutorAborter::ExecutorAborter(const QStringList &abortCommands)
    : m_abortCommands(abortCommands)
{
    m_idleTimeout.setSingleShot(true);
    connect(&m_idleTimeout, &QTimer::timeout, this, [this] {
        qWarning() << "[ctrl]"
                   << "Abort: the controller reported neither Idle nor Alarm in time";
        finish();
    });
}

ExecutorAborter::~ExecutorAborter()
{
    QObject::disconnect(m_statusConnection);
    QObject::disconnect(m_closedConnection);
    QObject::disconnect(m_resetConnection);
    QObject::disconnect(m_notTakenConnection);
    holdQueue(false);
    m_heldExecutor.reset();
}

controller::SendQueue *ExecutorAborter::queue() const
{
    return m_controller ? dynamic_cast<controller::SendQueue *>(m_controller->sendQueue.object())
                        : nullptr;
}

void ExecutorAborter::holdQueue(bool hold)
{
    controller::SendQueue *sendQueue = queue();
    if (!sendQueue || hold == m_holdingQueue)
        return;
    m_holdingQueue = hold;
    sendQueue->setBlocked(hold, false, controller::SendQueue::AbortBlock);
}

void ExecutorAborter::abort(const controller::command::CommandContext::Ptr &executor)
{
    const auto *step = dynamic_cast<const Executable *>(executor.data());
    if (const auto *context
        = step ? qobject_cast<ControllerExecutionContext *>(step->context()) : nullptr) {
        if (!context->controller()) {
            m_controller = nullptr;
            return;
        }
        m_controller = context->controller();
    } else if (!m_controller) {
        return;
    }
    controller::Controller *target = m_controller;
    controller::CncStatus *status = target->status.object();
    controller::connection::Connection *connection = target->connection.object();
    controller::SendQueue *sendQueue = queue();
    // A closed link has stopped the machine already, and its closing drops
    // every command; holding the queue would only outlast the link.
    if (!status || !connection || !sendQueue || !connection->isOpen())
        return;
    // A reset under way stops the machine by itself, and clearing the queue
    // would drop the reset's command, which holds the queue until its banner.
    if (sendQueue->isBlockedBy(controller::SendQueue::ResetBlock))
        return;

    const int procedure = ++m_procedure;
    QObject::disconnect(m_statusConnection);
    m_idleTimeout.stop();
    m_heldExecutor = executor;
    m_savedCoordinateSystem = target->coordinateSystem->currentName();
    sendQueue->remove(true, nullptr);
    QObject::disconnect(m_closedConnection);
    m_closedConnection
        = connect(connection, &controller::connection::Connection::closed, this, [this, procedure] {
              if (procedure == m_procedure)
                  finish();
          });
    // A reset stops the machine by itself; a stop byte or restore line after
    // it would reach a controller that starts afresh.
    QObject::disconnect(m_resetConnection);
    m_resetConnection = connect(target, &controller::Controller::reseting, this, [this, procedure] {
        if (procedure == m_procedure)
            finish();
    });
    // Nor after a stop the controller did not take: it was reset, and what
    // it does next is the operator's to decide.
    QObject::disconnect(m_notTakenConnection);
    m_notTakenConnection
        = connect(target, &controller::Controller::stopNotTaken, this, [this, procedure] {
              if (procedure == m_procedure)
                  finish();
          });

    if (status->isCheck()) {
        m_checkMode = true;
        const TCommand leaveCheckMode = Command::create(leaveCheckModeCommand, m_heldExecutor);
        connect(leaveCheckMode.data(), &Command::done, this, [this, procedure] {
            if (procedure == m_procedure)
                finishWhenIdle();
        });
        holdQueue(false);
        sendQueue->push(leaveCheckMode);
        holdQueue(true);
        return;
    }

    m_checkMode = false;
    controller::stopMachine(
        target, this, [this, procedure] { return procedure == m_procedure && m_controller; },
        [this] { finishWhenIdle(); });
    holdQueue(true);
}

void ExecutorAborter::finishWhenIdle()
{
    controller::CncStatus *status = m_controller ? m_controller->status.object() : nullptr;
    // A silent controller's last report is no state: nothing is restored on
    // a machine that is not known to rest.
    if (!status || status->isSilent()) {
        finish();
        return;
    }
    if (status->isIdleOrAlarm()) {
        sendRestoreCommands();
        return;
    }
    const int procedure = m_procedure;
    m_statusConnection
        = connect(status, &controller::CncStatus::statusChanged, this, [this, status, procedure] {
              if (procedure != m_procedure || !status->isIdleOrAlarm())
                  return;
              QObject::disconnect(m_statusConnection);
              sendRestoreCommands();
          });
    m_idleTimeout.start(m_idleTimeoutMs);
}

void ExecutorAborter::sendRestoreCommands()
{
    m_idleTimeout.stop();
    controller::CncStatus *status = m_controller ? m_controller->status.object() : nullptr;
    controller::SendQueue *sendQueue = queue();
    QStringList texts;
    // A machine in alarm refuses G-code; it waits for the operator's unlock.
    if (status && !status->isAlarm() && sendQueue) {
        if (!m_savedCoordinateSystem.isEmpty())
            texts.append(m_savedCoordinateSystem);
        if (!m_checkMode)
            texts.append(m_abortCommands);
    }
    if (texts.isEmpty()) {
        finish();
        return;
    }

    QList<TCommand> commands;
    for (const QString &text : qAsConst(texts))
        commands.append(Command::create(text, m_heldExecutor));
    const int procedure = m_procedure;
    connect(commands.last().data(), &Command::done, this, [this, procedure] {
        if (procedure == m_procedure)
            finish();
    });
    holdQueue(false);
    for (const TCommand &command : qAsConst(commands))
        sendQueue->push(command);
    holdQueue(true);
}

void ExecutorAborter::finish()
{
    ++m_procedure;
    QObject::disconnect(m_statusConnection);
    QObject::disconnect(m_closedConnection);
    QObject::disconnect(m_resetConnection);
    QObject::disconnect(m_notTakenConnection);
    m_idleTimeout.stop();
    holdQueue(false);
    // May release the executor's last reference, and so this object, later.
    m_heldExecutor.reset();
}
