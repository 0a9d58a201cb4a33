#pragma once

#include "util/lockedpostable.h"
#include "util/sharedptrdelayeddelete.h"

#include <QList>
#include <QSharedPointer>

namespace controller::command {

class Command;

// A group of commands, such as one executor's lines. It is empty when none of
// its commands is held any more and no child context lives; executors learn
// from that that everything they sent has been answered and released.
class CommandContext : public SharedPtrDelayedDelete, public LockedPostable<CommandContext>
{
    Q_OBJECT
public:
    using Ptr = QSharedPointer<CommandContext>;

    explicit CommandContext(const Ptr &parent = {});
    ~CommandContext() override;

    bool isEmpty() const { return m_empty; }
    const QList<Command *> &commands() const { return m_commands; }
    Ptr parentContext() const { return m_parent; }

    // Called by every command made with this context.
    void addCommand(Command *command);

    void childStarted();
    void childFinished();

Q_SIGNALS:
    void emptyChanged();

protected:
    // Each time the context becomes empty.
    virtual void onEmpty() { }

private:
    void updateEmpty();

    Ptr m_parent;
    int m_busyChildren = 0;
    QList<Command *> m_commands;
    bool m_empty = true;
};

// The context of a command sender's own commands.
class InternalContext : public CommandContext
{
    Q_OBJECT
public:
    using CommandContext::CommandContext;
};

} // namespace controller::command
