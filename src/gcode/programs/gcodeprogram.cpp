/*
 * Gives each run one top-level executor, built by a process-wide maker when one is set and as a
 * plain BindableExecutor otherwise.
 */
#include "gcodeprogram.h"

#include "controller/executors/bindableexecutor.h"

namespace {

GCodeProgram::ExecutorMaker &executorMaker()
{
    // Built on first use, so a maker can be set even during static initialisation.
    static GCodeProgram::ExecutorMaker maker;
    return maker;
}

} // namespace

GCodeProgram::GCodeProgram(QObject *parent)
    : ProgramWithData(parent)
{ }

void GCodeProgram::setExecutorMaker(ExecutorMaker maker) { executorMaker() = std::move(maker); }

void GCodeProgram::createExecutors(ExecutionContext *)
{
    const ExecutorMaker &maker = executorMaker();
    addExecutor(maker ? maker(this) : SharedPtrDelayedDelete::makeShared<BindableExecutor>());
}
