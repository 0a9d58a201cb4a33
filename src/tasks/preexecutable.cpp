#include "tasks/preexecutable.h"

PreExecutable::PreExecutable(ProgramTask *task)
    : TaskProgramBase(task)
{ }

PreExecutable::~PreExecutable() = default;

void PreExecutable::doStart(ExecutionContext *context)
{
    clear();
    CompositeExecutable::doStart(context);
}
