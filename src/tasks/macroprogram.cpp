/*
 * Looks up the macro when the executors are created, not when the id is set, and feeds its script
 * to one new MacroExecutor.
 */
#include "macroprogram.h"

#include "macroexecutor.h"
#include "scripting/macromanager.h"
#include "settings/records/macroaction.h"

MacroProgram::MacroProgram(QObject *parent)
    : Program(parent)
{ }

MacroProgram::MacroProgram(const QString &macroId)
    : Program(nullptr)
    , m_macroId(macroId)
{ }

MacroProgram::~MacroProgram() = default;

void MacroProgram::createExecutors(ExecutionContext *)
{
    const MacroManager *macros = macroManager();
    // Returning without adding an executor is what leaves the run empty.
    if (!macros || !macros->contains(m_macroId))
        return;
    auto executor = SharedPtrDelayedDelete::makeShared<MacroExecutor>();
    executor->feedFromText(macros->macroById(m_macroId)->script());
    addExecutor(executor);
}
