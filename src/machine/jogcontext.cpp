#include "jogcontext.h"

#include "controller/command/command.h"

#include <QDebug>

using controller::command::Command;

JogContext::JogContext(WriteCancel writeCancel)
    : m_writeCancel(std::move(writeCancel))
{ }

void JogContext::cancel(bool waitForAnswers)
{
    // Nothing went out since the last cancel was written: the lines it
    // waits for are cancelled again as they are answered.
    if (m_cancelWritten)
        return;
    m_cancelled = m_unanswered;
    m_pending = waitForAnswers && !m_cancelled.isEmpty();
    if (!m_pending)
        write();
}

void JogContext::onCommandSent(const QSharedPointer<Command> &command)
{
    m_unanswered.insert(command.data());
    m_cancelWritten = false;
}

void JogContext::onCommandAnswered(const QSharedPointer<Command> &command)
{
    settle(command.data(), true);
    if (command->isError())
        Q_EMIT lineRefused();
}

// Released unanswered: whoever dropped it (a stop, a reset, the link's end)
// deals with the controller; nothing is written for it.
void JogContext::onCommandDone(Command *command) { settle(command, false); }

void JogContext::settle(const Command *command, bool answered)
{
    m_unanswered.remove(command);
    if (!m_cancelled.remove(command))
        return;
    if (!answered) {
        if (m_pending && m_cancelled.isEmpty()) {
            m_pending = false;
            Q_EMIT cancelSettled();
        }
        return;
    }
    if (!m_pending) {
        qDebug() << "[jog]"
                 << "jog line answered after the cancel; cancelled again";
        write();
        return;
    }
    if (!m_cancelled.isEmpty())
        return;
    m_pending = false;
    write();
    Q_EMIT cancelSettled();
}

void JogContext::write()
{
    if (!m_writeCancel)
        return;
    m_writeCancel();
    m_cancelWritten = true;
}
