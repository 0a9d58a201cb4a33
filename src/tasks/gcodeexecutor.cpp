#include "gcodeexecutor.h"

#include "controller/executors/executorlifecyclehelper.h"
#include "gcode/gcodeprogramparser.h"
#include "gcode/programs/gcodeprogram.h"
#include "macrobinder.h"
#include "subprogrambinder.h"

#include <utility>

static_assert(GCodeExecutor::MaxCallDepth == SubprogramsProcessor::MaxCallDepth,
    "a program that draws must also run");

GCodeExecutor::GCodeExecutor(
    Program *program, const controller::command::CommandContext::Ptr &parent)
    : BindableExecutor(parent)
    , m_program(program)
    , m_subprograms(new SubprogramBinder(program, this))
{
    addBinder(m_subprograms);
    addBinder(new MacroBinder(this));
    // A job's line refused while the controller's reports are silent waits
    // for the operator instead of ending the job.
    holdWhenReportsSilent();
    // A subprogram's body or a bound macro has no program end of its own.
    if (!parent)
        requireProgramEnd();
}

GCodeExecutor::~GCodeExecutor() = default;

int GCodeExecutor::callDepth() const
{
    int depth = 0;
    for (controller::command::CommandContext::Ptr context = parentContext(); context;
         context = context->parentContext()) {
        if (qobject_cast<GCodeExecutor *>(context.data()))
            ++depth;
    }
    return depth;
}

void GCodeExecutor::setCommandsProvider(const LineProvider &provider)
{
    // A body's lines come from its call; an O line in them is one more line
    // of the body, as the walk reads it, and never sent.
    if (parentContext()) {
        BindableExecutor::setCommandsProvider([this, provider]() -> std::optional<QString> {
            std::optional<QString> line = provider();
            while (line && m_subprograms->isNeverSent(*line))
                line = provider();
            return line;
        });
        return;
    }
    BindableExecutor::setCommandsProvider(
        [this, provider, checked = false]() mutable -> std::optional<QString> {
            // A line the load would refuse, edited in since, holds words that
            // are drawn but never sent: the run sends nothing at all.
            if (!std::exchange(checked, true)) {
                if (const std::optional<QString> refusal = m_subprograms->refusal()) {
                    setError(error::refusedLineError(*refusal));
                    return std::nullopt;
                }
            }
            std::optional<QString> line = provider();
            while (line) {
                int steppedOver = m_subprograms->steppedOver(*line);
                if (steppedOver < 0)
                    return line;
                while (steppedOver-- > 0 && provider()) { }
                line = provider();
            }
            return line;
        });
}

void GCodeExecutor::installForGCodePrograms()
{
    GCodeProgram::setExecutorMaker([](GCodeProgram *program) -> QSharedPointer<ProgramExecutor> {
        const auto executor = SharedPtrDelayedDelete::makeShared<GCodeExecutor>(program);
        // The job runs, with Pause and Abort, until the machine has done its
        // last line, not only until the controller took it.
        executor->lifecycleHelper()->prolongToInactivity();
        return executor;
    });
}

namespace error {

const SubprogramCallCategory *SubprogramCallCategory::instance()
{
    static const SubprogramCallCategory category;
    return &category;
}

QString SubprogramCallCategory::message(const Error &error) const
{
    if (error.code() == RefusedLine)
        return error.extra(QStringLiteral("reason")).toString();
    if (error.code() == CallsTooDeep)
        return tr("Subprogram calls nested deeper than %1 levels").arg(GCodeExecutor::MaxCallDepth);
    return tr("Error");
}

Error subprogramCallError(int code) { return Error(code, SubprogramCallCategory::instance()); }

Error refusedLineError(const QString &reason)
{
    Error error = subprogramCallError(SubprogramCallCategory::RefusedLine);
    error.setExtra(QStringLiteral("reason"), reason);
    return error;
}

} // namespace error
