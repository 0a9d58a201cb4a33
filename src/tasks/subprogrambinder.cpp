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
#include <QRegularExpression>

#include <algorithm>

namespace {

// "G65" or "M98" somewhere in the line, in either case: the pattern is only
// tried on such lines. One pass, as this runs for every streamed line.
bool mayCallSubprogram(const QString &line)
{
    const QChar *text = line.constData();
    for (int i = 0, end = line.size() - 2; i < end; ++i) {
        const ushort letter = text[i].unicode() | 0x20;
        if ((letter == 'g' && text[i + 1] == QLatin1Char('6') && text[i + 2] == QLatin1Char('5'))
            || (letter == 'm' && text[i + 1] == QLatin1Char('9')
                && text[i + 2] == QLatin1Char('8')))
            return true;
    }
    return false;
}

// An O or an M somewhere in the line, in either case: only such a line may
// label a subprogram or end a body. One pass without a copy, as this runs for
// every streamed line.
bool mayHoldLabelOrEnd(const QString &line)
{
    return std::any_of(line.cbegin(), line.cend(), [](QChar c) {
        const ushort letter = c.unicode() | 0x20;
        return letter == 'o' || letter == 'm';
    });
}

// One call: the body lines [first, last] once per repetition.
struct CallState
{
    int first;
    int cursor;
    int last;
    int remaining;
};

const QRegularExpression &callExpression()
{
    static const QRegularExpression expression(
        QStringLiteral("(?:G65|M98).*P(?<P>\\d+)(?:.*L(?<L>-?\\d+))?"),
        QRegularExpression::CaseInsensitiveOption);
    return expression;
}

} // namespace

SubprogramBinder::SubprogramBinder(Program *program, GCodeExecutor *executor)
    : Binder(executor)
    , m_program(program)
    , m_words(std::make_unique<GcodeWords>())
{
    auto *withData = qobject_cast<ProgramWithData *>(program);
    m_programData = withData ? qobject_cast<ProgramData *>(withData->data()) : nullptr;
    if (m_programData)
        m_visualizerData = m_programData->findChild<VisualizerProgramData *>();
}

SubprogramBinder::~SubprogramBinder() = default;

int SubprogramBinder::closeLine(const SubprogramEntry &entry)
{
    if (entry.endLine >= 0)
        return entry.endLine;
    const ProgramDataReader reader(m_programData, nullptr);
    return subprogram::closingLine(reader, *m_words, entry.firstLine, reader.lineCount());
}

SubprogramBinder::Layout SubprogramBinder::layoutOf(const QString &line)
{
    const auto first
        = std::find_if(line.cbegin(), line.cend(), [](QChar c) { return !c.isSpace(); });
    if (first != line.cend() && *first == QLatin1Char('%'))
        return TapeMark;
    if (!mayHoldLabelOrEnd(line))
        return Code;
    m_words->setLine(line);
    Layout layout = Code;
    for (const QStringView &word : m_words->words()) {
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
    const int close = m_definitionEnds.after(reader, *m_words, open);
    return close < 0 ? 0 : close - open;
}

bool SubprogramBinder::isNeverSent(const QString &line) { return layoutOf(line) != Code; }

std::optional<QString> SubprogramBinder::refusal() const
{
    return m_programData ? m_programData->refusal() : std::nullopt;
}

ProgramExecutor::SPtr SubprogramBinder::bindExecutor(const QString &line)
{
    if (!m_programData || !m_visualizerData)
        return {};
    if (!mayCallSubprogram(line))
        return {};
    const QRegularExpressionMatch match = callExpression().match(line);
    if (!match.hasMatch())
        return {};

    bool numberOk = false;
    const int number = match.captured(QStringLiteral("P")).toInt(&numberOk);
    const auto [found, entry] = m_visualizerData->model()->findSubprogram(number);
    if (!numberOk || !found) {
        // The controller refuses the call: the run ends before it.
        qWarning() << "[subprog]"
                   << "Can't find subprogram info" << match.captured(QStringLiteral("P"));
        const QString reason = subprogram::unknownCallError(number);
        auto failing
            = SharedPtrDelayedDelete::makeShared<GCodeExecutor>(m_program.data(), executor());
        failing->setCommandsProvider([this, reason]() -> std::optional<QString> {
            setError(error::refusedLineError(reason));
            return std::nullopt;
        });
        return failing;
    }

    int repeat = 1;
    const QString repeatText = match.captured(QStringLiteral("L"));
    if (!repeatText.isNull()) {
        bool repeatOk = false;
        repeat = repeatText.toInt(&repeatOk);
        if (!repeatOk)
            repeat = -1;
    } else if (line.contains(QLatin1Char('L'), Qt::CaseInsensitive)) {
        repeat = -1;
    }

    auto nested = SharedPtrDelayedDelete::makeShared<GCodeExecutor>(m_program.data(), executor());
    if (nested->callDepth() > GCodeExecutor::MaxCallDepth) {
        // A subprogram that calls itself, directly or through others.
        nested->setCommandsProvider([this]() -> std::optional<QString> {
            setError(error::subprogramCallError(error::SubprogramCallCategory::CallsTooDeep));
            return std::nullopt;
        });
        return nested;
    }

    const int close = closeLine(entry);
    CallState call { entry.firstLine + 1, entry.firstLine + 1, close - 1, repeat };
    QPointer<ProgramData> data = m_programData;
    nested->setCommandsProvider([this, call, data]() mutable -> std::optional<QString> {
        if (call.remaining == 0 || !data)
            return std::nullopt;
        if (call.remaining < 0) {
            call.remaining = 0;
            setError(error::commandCheckError(error::CommandCheckCategory::BadRepeatCount));
            return std::nullopt;
        }
        const int lineCount = data->lineCount();
        if (call.cursor <= call.last && call.cursor < lineCount)
            return data->lineAt(call.cursor++)->toString();
        if (--call.remaining == 0)
            return std::nullopt;
        if (call.first <= call.last && call.first < lineCount) {
            call.cursor = call.first + 1;
            return data->lineAt(call.first)->toString();
        }
        return std::nullopt;
    });
    return nested;
}
