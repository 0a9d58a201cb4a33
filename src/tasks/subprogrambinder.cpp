/*
 * Turns a subprogram call into a nested executor and tells the program which of its lines to step
 * over. bindExecutor reads a call from the line, looks the number up in the visualiser's table,
 * finds the closing line and gives the nested executor a provider that hands out the body line by
 * line. Calls that can't run get an executor whose provider sets an error and sends nothing.
 * Independently, steppedOver and isNeverSent sort lines by layoutOf. One lexer serves all these
 * paths, so its words are those of the last line read.
 */
#include "subprogrambinder.h"

#include "gcode/gcodelexer.h"
#include "gcode/gcodemodel.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"
#include "gcode/programline.h"
#include "gcode/programs/program.h"
#include "gcode/programs/programwithdata.h"
#include "gcode/subprogramend.h"
#include "gcode/subprogramline.h"
#include "gcodeexecutor.h"
#include "tasks/visualizerprogramdata.h"

#include <QDebug>

#include <algorithm>

namespace {

// One call: the body lines [first, last] once per repetition.
struct CallState
{
    int first;
    int cursor;
    int last;
    int remaining;
};

} // namespace

SubprogramBinder::SubprogramBinder(Program *program, GCodeExecutor *executor)
    : Binder(executor)
    , m_program(program)
    , m_lexer(std::make_unique<GcodeLexer>())
{
    auto *withData = qobject_cast<ProgramWithData *>(program);
    m_programData = withData ? qobject_cast<ProgramData *>(withData->data()) : nullptr;
    if (m_programData)
        m_visualizerData = m_programData->findChild<VisualizerProgramData *>();
}

SubprogramBinder::~SubprogramBinder() = default;

// A negative endLine means the table holds no end for this entry, so the program text is searched
// from its first line.
int SubprogramBinder::closeLine(const SubprogramEntry &entry)
{
    if (entry.endLine >= 0)
        return entry.endLine;
    const ProgramDataReader reader(m_programData, nullptr);
    return subprogram::closingLine(reader, *m_lexer, entry.firstLine, reader.lineCount());
}

SubprogramBinder::Layout SubprogramBinder::layoutOf(const QString &line)
{
    const auto first
        = std::find_if(line.cbegin(), line.cend(), [](QChar c) { return !c.isSpace(); });
    if (first != line.cend() && *first == QLatin1Char('%'))
        return TapeMark;
    if (!subprogram::mayHoldSubprogramWord(line))
        return Code;
    m_lexer->setLine(line);
    // An end code is only noted while the scan goes on, because an O word later on the same line
    // still makes it a label; a label ends the scan at once.
    Layout layout = Code;
    for (const QStringView &word : m_lexer->words()) {
        if (word[0] == QLatin1Char('O'))
            return Label;
        if (word[0] == QLatin1Char('M') && word.size() > 1
            && subprogram::isEndCode(gcodeword::mCodeOf(word)))
            layout = End;
    }
    return layout;
}

int SubprogramBinder::steppedOver(const QString &line)
{
    const Layout layout = layoutOf(line);
    if (layout != Label)
        return layout == Code ? -1 : 0;
    auto *program = qobject_cast<ProgramWithData *>(m_program.data());
    if (!program || !m_programData)
        return 0;
    const int open = program->nextCommandIndex() - 1;
    const ProgramDataReader reader(m_programData, nullptr);
    const int close = m_definitionEnds.after(reader, *m_lexer, open);
    return close < 0 ? 0 : close - open;
}

bool SubprogramBinder::isNeverSent(const QString &line) { return layoutOf(line) != Code; }

std::optional<QString> SubprogramBinder::refusal() const
{
    return m_programData ? m_programData->refusal() : std::nullopt;
}

ProgramExecutor::SPtr SubprogramBinder::bindExecutor(const QString &line)
{
    // An empty result means the line is no call that can be bound here, as opposed to a failing
    // executor, which stops the run.
    if (!m_programData || !m_visualizerData)
        return {};
    if (!subprogram::mayHoldSubprogramWord(line) || !m_lexer->lex(QStringView(line)))
        return {};
    const std::optional<SubprogramCall> call = subprogram::callOf(*m_lexer);
    if (!call)
        return {};

    const int number = call->programNumber;
    const auto [found, entry] = m_visualizerData->model()->findSubprogram(number);
    if (!found) {
        // The controller refuses the call: the run ends before it.
        qWarning() << "[subprog]"
                   << "Can't find subprogram info" << QString::number(number);
        return failingExecutor(subprogram::unknownCallError(number));
    }
    if (call->repeatCount < 0)
        return failingExecutor(subprogram::badRepeatCountError());

    auto nested = SharedPtrDelayedDelete::makeShared<GCodeExecutor>(m_program.data(), executor());
    // The depth can only be asked of the nested executor once it exists. The error is set when its
    // first line is requested, not while the call is bound.
    if (nested->callDepth() > GCodeExecutor::MaxCallDepth) {
        // A subprogram that calls itself, directly or through others.
        nested->setCommandsProvider([this]() -> std::optional<QString> {
            setError(error::subprogramCallError(error::SubprogramCallCategory::CallsTooDeep));
            return std::nullopt;
        });
        return nested;
    }

    const int close = closeLine(entry);
    CallState state { entry.firstLine + 1, entry.firstLine + 1, close - 1, call->repeatCount };
    QPointer<ProgramData> data = m_programData;
    nested->setCommandsProvider([state, data]() mutable -> std::optional<QString> {
        if (state.remaining == 0 || !data)
            return std::nullopt;
        // The count is read anew at each request, so data that shrinks during the run can't lead
        // to an index past its end.
        const int lineCount = data->lineCount();
        if (state.cursor <= state.last && state.cursor < lineCount)
            return data->lineAt(state.cursor++)->toString();
        if (--state.remaining == 0)
            return std::nullopt;
        // This request both starts the next repetition and returns its first line, so the cursor
        // is set to the second. An empty body, with first above last, ends here.
        if (state.first <= state.last && state.first < lineCount) {
            state.cursor = state.first + 1;
            return data->lineAt(state.first)->toString();
        }
        return std::nullopt;
    });
    return nested;
}

ProgramExecutor::SPtr SubprogramBinder::failingExecutor(const QString &reason)
{
    auto failing = SharedPtrDelayedDelete::makeShared<GCodeExecutor>(m_program.data(), executor());
    failing->setCommandsProvider([this, reason]() -> std::optional<QString> {
        setError(error::refusedLineError(reason));
        return std::nullopt;
    });
    return failing;
}
