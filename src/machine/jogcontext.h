#pragma once

#include "controller/command/commandcontext.h"

#include <QSet>

#include <functional>

// The context of every jog line. It knows which of them went out and are not
// answered yet, and ends jogging so that none of them outlives the cancel: a
// controller plans a jog line that waited in it for planner room, or that it
// had not read yet, after a cancel, as a jog of its own.
class JogContext : public controller::command::CommandContext
{
    Q_OBJECT
public:
    using WriteCancel = std::function<void()>;

    explicit JogContext(WriteCancel writeCancel);

    // Cancels jogging: at once, or with waitForAnswers once no jog line that
    // went out so far is unanswered. Each of those lines answered after the
    // cancel went is cancelled again.
    void cancel(bool waitForAnswers);
    bool isCancelPending() const { return m_pending; }
    int unansweredCount() const { return int(m_unanswered.size()); }
    // Nothing is written from now on: the writer goes.
    void forgetWriter() { m_writeCancel = nullptr; }

Q_SIGNALS:
    // The cancel that waited for answers went out, or has nothing left to
    // wait for.
    void cancelSettled();
    // A jog line was answered with an error.
    void lineRefused();

protected:
    void onCommandSent(const QSharedPointer<controller::command::Command> &command) override;
    void onCommandAnswered(const QSharedPointer<controller::command::Command> &command) override;
    void onCommandDone(controller::command::Command *command) override;

private:
    void settle(const controller::command::Command *command, bool answered);
    void write();

    WriteCancel m_writeCancel;
    QSet<const controller::command::Command *> m_unanswered;
    // The unanswered lines the last cancel has to outlast.
    QSet<const controller::command::Command *> m_cancelled;
    bool m_pending = false;
    // The last thing done was writing the cancel.
    bool m_cancelWritten = false;
};
