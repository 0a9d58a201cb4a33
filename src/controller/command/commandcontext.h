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
    const Ptr &parentContext() const { return m_parent; }
    // Nothing but the command keeps this context from being empty: it is
    // the one command here, or the one in a chain of child contexts that
    // hold nothing else.
    bool holdsOnly(const Command *command) const;

    // Called by every command made with this context.
    void addCommand(Command *command);

    void childStarted();
    void childFinished();

Q_SIGNALS:
    void emptyChanged();

protected:
    // Each time the context becomes empty.
    virtual void onEmpty() { }
    // What becomes of the commands of this context and of its child
    // contexts, told before the command's own signal: a program has a
    // command for every line, and a connection on each costs more than the
    // line's whole handling.
    virtual void onCommandSent(const QSharedPointer<Command> &) { }
    virtual void onCommandAnswered(const QSharedPointer<Command> &) { }
    // When the command is released, after it left its own context's list.
    virtual void onCommandDone(Command *) { }

private:
    friend class Command;

    // Called by the command; each tells this context and its ancestors.
    void commandSent(const QSharedPointer<Command> &command);
    void commandAnswered(const QSharedPointer<Command> &command);
    void commandDone(Command *command);
    template <typename Hook, typename Argument>
    void tellSelfAndAncestors(Hook hook, const Argument &argument);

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
