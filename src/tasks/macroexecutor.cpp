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
    const MacroManager *macros = macroManager();
    if (!macros)
        return QString();
    for (const MacroAction *macro : macros->macros()) {
        if (macro->name() == name)
            return macro->script();
    }
    return QString();
}

MacroExecutor *MacroExecutor::fromCommand(controller::command::Command *command)
{
    return command ? qobject_cast<MacroExecutor *>(command->context().data()) : nullptr;
}
