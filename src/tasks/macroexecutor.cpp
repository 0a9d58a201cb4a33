/*
 * Extends the script executor with includes answered from a copy of the stored macros, taken once
 * per executor, so a macro edited later in the run is still included with its earlier text.
 */
#include "macroexecutor.h"

#include "controller/command/command.h"
#include "scripting/macromanager.h"
#include "settings/records/macroaction.h"

MacroExecutor::MacroExecutor(const controller::command::CommandContext::Ptr &parent)
    : EvaluableExecutor(parent)
{ }

MacroExecutor::~MacroExecutor() = default;

QString MacroExecutor::includeContent(const QString &name) const
{
    if (!m_scriptsRead) {
        // Set even when there is no macro manager, so later includes return empty without asking
        // again.
        m_scriptsRead = true;
        if (const MacroManager *macros = macroManager()) {
            for (const MacroAction *macro : macros->macros()) {
                // The first of a name wins.
                if (!m_scripts.contains(macro->name()))
                    m_scripts.insert(macro->name(), macro->script());
            }
        }
    }
    return m_scripts.value(name);
}

MacroExecutor *MacroExecutor::fromCommand(controller::command::Command *command)
{
    return command ? qobject_cast<MacroExecutor *>(command->context().data()) : nullptr;
}
