/*
 * Tracks what keeps a group of commands busy. Commands enter through addCommand while they are
 * constructed and leave through commandDone on release; a child context counts from its
 * construction to its destruction, even while it is empty itself. Every change ends in
 * updateEmpty, and what happens to a command climbs from its own context to the root through the
 * hooks.
 */
#include "commandcontext.h"

#include "command.h"

namespace controller::command {

CommandContext::CommandContext(const Ptr &parent)
    : LockedPostable<CommandContext>(this)
    , m_parent(parent)
{
    if (m_parent)
        m_parent->childStarted();
}

CommandContext::~CommandContext()
{
    if (m_parent)
        m_parent->childFinished();
}

void CommandContext::addCommand(Command *command)
{
    m_commands.append(command);
    updateEmpty();
}

// Walks up from the command's own context to this one: the first level must hold just the command
// and no child, each level above it no command and one child. False when this context is not on
// that path.
bool CommandContext::holdsOnly(const Command *command) const
{
    const CommandContext *below = nullptr;
    for (const CommandContext *context = command->context().data(); context;
         context = context->m_parent.data()) {
        const bool ownCommand = !below;
        const bool holdsNothingElse = context->m_busyChildren == (ownCommand ? 0 : 1)
            && context->m_commands.size() == (ownCommand ? 1 : 0)
            && (!ownCommand || context->m_commands.constFirst() == command);
        if (!holdsNothingElse)
            return false;
        if (context == this)
            return true;
        below = context;
    }
    return false;
}

template <typename Hook, typename Argument>
void CommandContext::tellSelfAndAncestors(Hook hook, const Argument &argument)
{
    for (CommandContext *context = this; context; context = context->m_parent.data())
        (context->*hook)(argument);
}

void CommandContext::commandSent(const QSharedPointer<Command> &command)
{
    tellSelfAndAncestors(&CommandContext::onCommandSent, command);
}

void CommandContext::commandAnswered(const QSharedPointer<Command> &command)
{
    tellSelfAndAncestors(&CommandContext::onCommandAnswered, command);
}

void CommandContext::commandDone(Command *command)
{
    m_commands.removeOne(command);
    // Before the hooks, so onEmpty of this context runs ahead of onCommandDone.
    updateEmpty();
    tellSelfAndAncestors(&CommandContext::onCommandDone, command);
}

void CommandContext::childStarted()
{
    ++m_busyChildren;
    updateEmpty();
}

void CommandContext::childFinished()
{
    --m_busyChildren;
    updateEmpty();
}

void CommandContext::updateEmpty()
{
    const bool empty = m_busyChildren == 0 && m_commands.isEmpty();
    if (empty == m_empty)
        return;
    m_empty = empty;
    Q_EMIT emptyChanged();
    if (m_empty)
        onEmpty();
}

} // namespace controller::command
