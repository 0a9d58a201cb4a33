#include "gcodeprogram.h"

#include "controller/executors/bindableexecutor.h"

GCodeProgram::GCodeProgram(QObject *parent)
    : ProgramWithData(parent)
{ }

void GCodeProgram::createExecutors(ExecutionContext *)
{
    // Subprogram and macro calls join once the scripting layer brings its
    // binders; until then the lines run as they stand.
    addExecutor(SharedPtrDelayedDelete::makeShared<BindableExecutor>());
}
