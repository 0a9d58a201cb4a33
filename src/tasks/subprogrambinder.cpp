#include "subprogrambinder.h"

#include "gcode/gcodelexer.h"
#include "gcode/gcodemodel.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"
#include "gcode/programline.h"
#include "gcode/programs/program.h"
#include "gcode/programs/programwithdata.h"
#include "gcode/subprogramend.h"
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

int SubprogramBinder::definitionLength(const QString &line)
{
    auto *program = qobject_cast<ProgramWithData *>(m_program.data());
    if (!program || !m_programData || !line.contains(QLatin1Char('O'), Qt::CaseInsensitive))
        return 0;
    m_words->setLine(line);
    const auto &words = m_words->words();
    if (!std::any_of(words.begin(), words.end(),
            [](QStringView word) { return word[0] == QLatin1Char('O'); }))
        return 0;
    const int open = program->nextCommandIndex() - 1;
    const ProgramDataReader reader(m_programData, nullptr);
    const int close = m_definitionEnds.after(reader, *m_words, open);
    return close < 0 ? 0 : close - open;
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
        qWarning() << "[subprog]"
                   << "Can't find subprogram info" << match.captured(QStringLiteral("P"));
        return {};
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
