#include "tasks/executableutils.h"

#include "controller/executors/executoraborter.h"
#include "controller/executors/stringexecutor.h"
#include "gcode/programs/program.h"
#include "settings/mainsettings.h"

#include <QPointer>

CompositeExecutable *ExecutableUtils::commands(
    const QStringList &lines, const MainSettings *settings)
{
    auto *program = new Program;
    const QPointer<const MainSettings> guardedSettings(settings);
    program->setExecutorFactory([program, lines, guardedSettings](ExecutionContext *) {
        auto executor = SharedPtrDelayedDelete::makeShared<StringExecutor>();
        executor->feedFromList(lines);
        executor->setAborter(new ExecutorAborter(
            guardedSettings ? guardedSettings->safePositionCommandsOnAbort() : QStringList()));
        program->addExecutor(executor);
    });
    return program;
}
