#include "tasks/restoreexecutable.h"

RestoreExecutable::RestoreExecutable(ProgramTask *task)
    : TaskProgramBase(task)
{ }

RestoreExecutable::~RestoreExecutable() = default;

void RestoreExecutable::doStart(ExecutionContext *context)
{
    clear();
    CompositeExecutable::doStart(context);
}
