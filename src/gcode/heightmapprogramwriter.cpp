/*
 * Rewrites a program so that its moves follow a probed surface. Each line is either copied trimmed
 * or, if it is a move in work coordinates, replaced by one line of X, Y and Z for every piece the
 * modifier returns, with the line's remaining words in front of the first. Lines must be taken in
 * program order, because a line of bare coordinates depends on a motion word seen earlier and the
 * modifier joins consecutive ranges. All output gathers in a single string.
 */
#include "heightmapprogramwriter.h"

#include "gcodemodel.h"
#include "programdata.h"
#include "programline.h"

#include "util/asynctask.h"

#include <cmath>

namespace {

// The text grows in steps this large once the room of the original text is
// used up: a program of arcs may grow many times over.
constexpr int textGrowStep = 0x800000;

const QLatin1String lineEnd("\r\n");

void ensureRoom(QString &text, int more)
{
    if (text.size() + more <= text.capacity())
        return;
    text.reserve(text.capacity() + std::max(textGrowStep, more));
}

void appendTrimmed(QString &text, const ProgramLine &line)
{
    line.visit([&text](auto view) {
        const auto trimmed = view.trimmed();
        ensureRoom(text, int(trimmed.size()) + 2);
        text.append(trimmed);
    });
    text.append(lineEnd);
}

// Fixed notation with three decimals, as QString::number(value, 'f', 3)
// writes it but without its cost: millions of these make one program.
void appendFixed3(QString &text, double value)
{
    // Below 1e15 the value times 1000 stays under 1e18 and fits a long long; NaN, infinities and
    // larger values take the library's route.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) {
        text.append(QString::number(value, 'f', 3));
        return;
    }
    const long long thousandths = std::llround(value * 1000);
    char buffer[32];
    char *end = buffer + sizeof buffer;
    char *p = end;
    // Negated as unsigned, since negating the lowest signed value would overflow.
    unsigned long long magnitude = thousandths < 0 ? 0ull - (unsigned long long)thousandths
                                                   : (unsigned long long)thousandths;
    // Digits are written from the back of the buffer: -0.25 becomes -250 thousandths, then 0, 5,
    // 2, the point, 0 and the sign, giving -0.250.
    for (int digit = 0; digit < 3; ++digit) {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    }
    *--p = '.';
    // Runs at least once, so values below 1 still get a zero before the point.
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (thousandths < 0)
        *--p = '-';
    text.append(QLatin1String(p, int(end - p)));
}

bool isLetter(QChar c, char upper)
{
    return c.unicode() == ushort(upper) || c.unicode() == ushort(upper + 32);
}

} // namespace

HeightMapProgramWriter::HeightMapProgramWriter(
    const QRectF &area, float stepX, float stepY, const DoubleTable *grid)
    : m_modifier(area, stepX, stepY, grid)
{ }

// Returns false when cancelled or when a line cannot be corrected, leaving in the text what was
// written so far. An empty program succeeds without touching it.
bool HeightMapProgramWriter::write(
    const ProgramData &program, const GCodeModel &model, AsyncTask *task, QString &text)
{
    const int count = program.lineCount();
    if (count < 1)
        return true;
    text.reserve(std::max(text.size(), program.contentLength()));
    // The modifier gets the check as well, so a cancel can take effect within a line that splits
    // into many pieces, not just between lines.
    m_modifier.setCancelCheck(
        task ? std::function<bool()>([task] { return task->isCancelled(); }) : nullptr);
    for (int i = 0; i < count; ++i) {
        if (task && task->isCancelled())
            return false;
        const ProgramLine *line = program.lineAt(i);
        // A missing line is written as an empty one, which keeps the index in step with the
        // model's geometry ranges.
        if (!writeLine(line ? *line : ProgramLine(), i, model, text))
            return false;
        if (task)
            task->setProgress(i + 1);
    }
    text.squeeze();
    return true;
}

bool HeightMapProgramWriter::writeLine(
    const ProgramLine &line, int index, const GCodeModel &model, QString &text)
{
    const GCodeModel::Range range = model.lineGeometryRange(index);
    if (!range.found) {
        appendTrimmed(text, line);
        return true;
    }
    // Collects the words to repeat before the first piece. If the line turns out to be copied
    // instead, this is left unused and the original text goes out whole.
    m_rest.clear();
    bool gWord = false;
    bool moved = false;
    bool machineCoordinates = false;
    m_words.setLine(line);
    const auto &words = m_words.words();
    for (int i = 0; i < words.count(); ++i) {
        const QStringView word = words[i];
        const QChar letter = word.front();
        // The pieces bring their own X, Y and Z, and arc centres and radii mean nothing once the
        // arc is straight pieces: G2 X10 I5 F300 leaves G1 and F300.
        if (isLetter(letter, 'X') || isLetter(letter, 'Y') || isLetter(letter, 'Z')
            || isLetter(letter, 'I') || isLetter(letter, 'J') || isLetter(letter, 'K')
            || isLetter(letter, 'R'))
            continue;
        if (isLetter(letter, 'G')) {
            gWord = true;
            const double value = GcodeLexer::wordValue(word);
            if (value == 0 || value == 1) {
                // Remembered across lines, so that a later line such as X10 Y5, with no G or M
                // word, is recognised as a move.
                m_motionSeen = true;
                moved = true;
                m_rest.append(word);
            } else if (value == 2 || value == 3) {
                // A coordinate line after an arc continues in G1, which the
                // arc's pieces wrote: it is a move like any other.
                m_motionSeen = true;
                moved = true;
                m_rest.append(QLatin1String("G1"));
            } else if (value == 17 || value == 18 || value == 19) {
                // Plane selection is dropped, as the pieces written in its place are straight.
                continue;
            } else {
                machineCoordinates = machineCoordinates || value == 53;
                m_rest.append(word);
            }
            continue;
        }
        if (isLetter(letter, 'M'))
            gWord = true;
        m_rest.append(word);
    }

    // The end of the first piece stands for the line here: a coordinate that is NaN leaves no
    // point to look up on the map, so the line is copied.
    const Vector3D &end = model.geometry()->lines().end(range.first);
    const bool finite = !std::isnan(end[0]) && !std::isnan(end[1]) && !std::isnan(end[2]);
    // Machine-coordinate moves go where they say: the map is laid in work
    // coordinates.
    if (machineCoordinates || !finite || !(moved || (!gWord && m_motionSeen))) {
        appendTrimmed(text, line);
        return true;
    }
    if (!m_modifier.modifyRange(model.geometry()->lines(), range.first, range.last, index))
        return false;
    const auto &pieces = m_modifier.splitter().pieces();
    for (auto chunk = pieces.firstChunk(); chunk; chunk = chunk->next) {
        for (int i = 0; i < chunk->used(); ++i) {
            appendPiece(chunk->records[i], text);
            // Only the first piece carries the other words; the following ones hold bare
            // coordinates and continue in the same motion mode.
            m_rest.clear();
        }
    }
    return true;
}

void HeightMapProgramWriter::appendPiece(const LineSegment &piece, QString &text)
{
    double p[3] = { piece.end()[0], piece.end()[1], piece.end()[2] };
    const GeometryLineState &state = piece.state();
    for (int axis = 0; axis < 3; ++axis) {
        // Incremental programs get the distance from the piece's raised start. It is taken in
        // millimetres before the change to inches: from 25.4 to 50.8 is written as 1.000.
        if (!state.isAbsolute())
            p[axis] -= double(piece.start()[axis]);
        if (!state.isMetric())
            p[axis] /= 25.4;
    }
    ensureRoom(text, m_rest.size() + 3 * 24 + 2);
    text.append(m_rest);
    text.append(QLatin1Char('X'));
    appendFixed3(text, p[0]);
    text.append(QLatin1Char('Y'));
    appendFixed3(text, p[1]);
    text.append(QLatin1Char('Z'));
    appendFixed3(text, p[2]);
    text.append(lineEnd);
}
