/*
 * Builds steps that stream command lines to a run's controller, and converts lines written in
 * millimetres to the run's modes beforehand. addInMillimetres joins the two: inMillimetres yields
 * the converted lines, commands wraps them in a program, and the slot receives it. The answer may
 * come after the call has returned, so callers must carry on in the callback.
 */
#include "tasks/executableutils.h"

#include "controller/cncparserstate.h"
#include "controller/controller.h"
#include "controller/executors/controllerexecutioncontext.h"
#include "controller/executors/executoraborter.h"
#include "controller/executors/stringexecutor.h"
#include "gcode/programs/program.h"
#include "settings/mainsettings.h"
#include "util/compositeexecutable.h"

#include <QPointer>

CompositeExecutable *ExecutableUtils::commands(
    const QStringList &lines, const MainSettings *settings)
{
    auto *program = new Program;
    const QPointer<const MainSettings> guardedSettings(settings);
    // Runs at each start, perhaps after the settings are gone; the guarded pointer then gives an
    // empty abort list.
    program->setExecutorFactory([program, lines, guardedSettings](ExecutionContext *) {
        auto executor = SharedPtrDelayedDelete::makeShared<StringExecutor>();
        executor->feedFromList(lines);
        executor->setAborter(new ExecutorAborter(
            guardedSettings ? guardedSettings->safePositionCommandsOnAbort() : QStringList()));
        program->addExecutor(executor);
    });
    return program;
}

void ExecutableUtils::inMillimetres(Executable *step, const QStringList &lines,
    const std::function<void(const std::optional<QStringList> &lines)> &then)
{
    ExecutionContext *context = step->context();
    // A missing context, or one of another kind, gives a null run and so the empty answer at once.
    const auto *run = qobject_cast<ControllerExecutionContext *>(context);
    controller::Controller *cnc = run ? run->controller() : nullptr;
    if (!cnc) {
        then(std::nullopt);
        return;
    }
    cnc->whenModesKnown(context, [cnc, lines, then](bool known) {
        then(known ? std::optional<QStringList>(cnc->parserState->inMillimetres(lines))
                   : std::nullopt);
    });
}

void ExecutableUtils::addInMillimetres(Executable *step, CompositeExecutable *slot,
    const QStringList &lines, const MainSettings *settings,
    const std::function<void(bool ok)> &done)
{
    if (lines.isEmpty()) {
        done(true);
        return;
    }
    const QPointer<const MainSettings> guardedSettings(settings);
    inMillimetres(
        step, lines, [slot, guardedSettings, done](const std::optional<QStringList> &composed) {
            // The slot is filled before done is called, because done ends the running step.
            if (composed)
                slot->addOwnedExecutable(commands(*composed, guardedSettings.data()));
            done(composed.has_value());
        });
}
