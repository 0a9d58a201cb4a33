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
    connect(command, &Command::done, this, [this, command] {
        m_commands.removeOne(command);
        updateEmpty();
    });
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
