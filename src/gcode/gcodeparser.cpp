/*
 * Reads G-code line by line and turns its motion words into records with millimetre positions and
 * a copy of the modal state. Each line first clears the previous line's records, then is split by
 * the lexer, may be refused by the delegate, and has its words applied in a fixed order. The
 * cursor then walks the records as pairs, starting from the last motion of earlier lines. Modal
 * state lasts from line to line, so lines must come in the order they run, and a line's moves must
 * be read before the next is parsed.
 */
#include "gcodeparser.h"

#include "gcodelexer.h"
#include "programline.h"
#include "subprogramend.h"
#include "subprogramline.h"

#include "util/fuzzycompare.h"
#include "util/programend.h"

#include <cmath>
#include <limits>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// A, B and C start as NaN, meaning no known position, and a motion that does not name them passes
// the NaN on.
constexpr float StartPosition[6] = { 0, 0, 0, NaN, NaN, NaN };

} // namespace

// Without a chunk, position -1 means not started and 0 means exhausted, so further calls return
// false until rewind. The first call puts the carried record in m_current, which the shift at the
// end makes the previous half of the first pair. previous() and current() may be read only after a
// call that returned true.
bool GcodeParser::MoveCursor::next()
{
    if (!m_chunk) {
        if (m_position >= 0)
            return false;
        m_chunk = m_parser->m_records.firstChunk();
        m_position = 0;
        m_current = &m_parser->m_carry;
    } else {
        ++m_position;
    }
    while (m_chunk && m_position >= m_chunk->used()) {
        // Only a full chunk can have records after it; a partly filled one ends the walk.
        m_chunk = m_chunk->used() == m_chunk->capacity ? m_chunk->next : nullptr;
        m_position = 0;
    }
    if (!m_chunk) {
        m_position = 0;
        return false;
    }
    m_previous = m_current;
    m_current = m_chunk->records + m_position;
    return true;
}

void GcodeParser::MoveCursor::rewind()
{
    m_chunk = nullptr;
    m_position = -1;
    m_previous = m_current = nullptr;
}

GcodeParser::GcodeParser()
    : m_lexer(std::make_unique<GcodeLexer>())
    , m_carry(StartPosition, nullptr)
{
    for (int i = 0; i < 6; ++i)
        m_position[i] = StartPosition[i];
}

GcodeParser::~GcodeParser() = default;

const quint8 *GcodeParser::axisUsage() const { return m_lexer->axisUsage(); }

void GcodeParser::beginLine()
{
    // The newest record lives in the storage reset below, so it is copied out first. A line
    // without motion leaves the carry as it was.
    if (m_newest)
        m_carry = *m_newest;
    m_newest = nullptr;
    m_records.reset();
    m_arcWords.reset();
    m_cursor.rewind();
    // A line without words yields no pair: the cursor stays exhausted.
    m_cursor.m_position = 0;
}

void GcodeParser::parseLine(QStringView line) { parseLine(ProgramLine(line)); }

void GcodeParser::parseLine(const ProgramLine &line)
{
    beginLine();
    if (!m_lexer->lex(line) || (m_delegate && !m_delegate->acceptsLine(*m_lexer)))
        return;
    applyWords();
    m_cursor.rewind();
}

void GcodeParser::parseLine(const ProgramLine &line, LexedLines &kept, int number)
{
    beginLine();
    if (!m_lexer->lex(line, kept, number) || (m_delegate && !m_delegate->acceptsLine(*m_lexer)))
        return;
    applyWords();
    m_cursor.rewind();
}

void GcodeParser::replayLine(const LexedLines &kept, int number)
{
    // Accepted at its first read; its words are not kept.
    beginLine();
    if (!m_lexer->replay(kept, number))
        return;
    applyWords();
    m_cursor.rewind();
}

// The order of steps sets the meaning of a line, not the order of its words: units, then values,
// labels and calls, M codes, modal G codes, and motion last. In "G1 X5 G91" the move is therefore
// already incremental.
void GcodeParser::applyWords()
{
    m_dwellTime = 0;
    const auto &gCodes = m_lexer->gCodes();

    // The line's own units word decides how its feed word reads: "G20 F10"
    // is 10 inches per minute.
    for (const quint16 code : gCodes) {
        // The high byte is the code number and the low byte the digit after the point: 0x1400 is
        // G20 and 0x5A01 is G90.1.
        if (code == 0x1400)
            setMetric(false);
        else if (code == 0x1500)
            setMetric(true);
    }

    for (const GcodeParam &param : m_lexer->params()) {
        const double value = param.value();
        switch (param.kind()) {
        case ParamF:
            // The feed is stored in millimetres whatever the unit, so setMetric has no need to
            // convert it: F10 in inches is kept as 254.
            m_feed = m_metric ? value : value * 25.4;
            break;
        case ParamS:
            m_spindleSpeed = value;
            m_spindleSpeedGiven = true;
            break;
        case ParamT:
            m_toolNumber = quint16(truncated<int>(value));
            m_toolGiven = true;
            break;
        case ParamD:
            m_offsetNumber = quint16(truncated<int>(value));
            m_offsetGiven = true;
            break;
        default:
            break;
        }
    }
    if (m_delegate) {
        for (const int number : m_lexer->oNumbers())
            m_delegate->subprogramLabel(number);
        if (const std::optional<SubprogramCall> call = subprogram::callOf(*m_lexer))
            m_delegate->subprogramCall(*call);
    }
    for (const quint16 code : m_lexer->mCodes())
        applyMCode(code);
    for (const quint16 code : gCodes)
        applyGCode(code);
    for (const quint16 code : gCodes)
        applyMotion(code);
}

void GcodeParser::applyMCode(quint16 code)
{
    switch (code) {
    case 0x0300:
        m_spindleState = 2;
        break;
    case 0x0400:
        m_spindleState = 3;
        break;
    case 0x0500:
        m_spindleState = 1;
        break;
    case 0x0700:
        // Mist and flood are separate bits, so both can be on; M9 clears them together.
        m_coolant |= 1;
        break;
    case 0x0800:
        m_coolant |= 2;
        break;
    case 0x0900:
        m_coolant = 0;
        break;
    default:
        if (!m_delegate)
            break;
        if (subprogram::isEndCode(code))
            m_delegate->subprogramReturn();
        else if (isProgramEndCode(code))
            m_delegate->programEnd();
        break;
    }
}

void GcodeParser::applyGCode(quint16 code)
{
    switch (code) {
    case 0x0400:
        m_dwellTime += m_lexer->plWords()[0];
        break;
    case 0x1100:
        m_plane = 1;
        break;
    case 0x1200:
        m_plane = 2;
        break;
    case 0x1300:
        m_plane = 3;
        break;
    case 0x1400:
        setMetric(false);
        break;
    case 0x1500:
        setMetric(true);
        break;
    case 0x2800:
        m_compensation = 1;
        break;
    case 0x2900:
        m_compensation = 2;
        break;
    case 0x2A00:
        m_compensation = 3;
        break;
    case 0x5A00:
        m_absolute = true;
        break;
    case 0x5B00:
        m_absolute = false;
        break;
    case 0x5A01:
        m_arcCenterAbsolute = true;
        break;
    case 0x5B01:
        m_arcCenterAbsolute = false;
        break;
    default:
        break;
    }
}

void GcodeParser::setMetric(bool metric)
{
    // A units word reaches this method twice per line, from applyWords and applyGCode; the second
    // call must not convert again.
    if (metric == m_metric)
        return;
    m_metric = metric;
    // The machine stays where it is: the axes the next line does not name
    // keep their place, read in the new unit.
    for (int i = 0; i < 3; ++i) {
        const double value = m_position[i];
        m_position[i] = float(metric ? value * 25.4 : value / 25.4);
    }
}

void GcodeParser::applyMotion(quint16 code)
{
    const bool linear = code == 0x0100 || code == 0x2602;
    const bool arc = code == 0x0200 || code == 0x0300;
    if (code != 0x0000 && !linear && !arc)
        return;

    float target[6];
    const float *words = m_lexer->axisWords();
    for (int i = 0; i < 6; ++i) {
        target[i] = m_position[i];
        // NaN marks an axis the line does not name, which keeps its place. From X10, X5 leads to 5
        // in absolute mode and to 15 in incremental mode.
        if (!std::isnan(words[i]))
            target[i] = m_absolute ? words[i] : target[i] + words[i];
    }

    MotionRecord *record;
    if (arc) {
        ArcWords *arcWords = new (m_arcWords.take()) ArcWords();
        record = new (m_records.take()) MotionRecord(target, arcWords);
        // The words must be in place before finishMove, which converts them to millimetres along
        // with the target.
        arcWords->setWords(m_lexer->arcWords());
        arcWords->setClockwise(code == 0x0200);
        arcWords->setCenterAbsolute(m_arcCenterAbsolute);
        m_newest = record;
        finishMove(record);
    } else {
        record = addLinearMove(
            target, code == 0x0000 ? GeometryLineState::Rapid : GeometryLineState::Linear);
    }
    // Updated only now, because addLinearMove compares the target with the old position.
    for (int i = 0; i < 6; ++i)
        m_position[i] = target[i];
}

MotionRecord *GcodeParser::addLinearMove(const float *target, int motion)
{
    MotionRecord *record = new (m_records.take()) MotionRecord(target, nullptr);
    bool othersEqual = true;
    // Index 2 is left out, as Z is tested on its own below: X1 Y1 Z5 to X1 Y1 Z2 is a Z-only move,
    // while a move that changes nothing is not.
    for (int i : { 0, 1, 3, 4, 5 })
        othersEqual = othersEqual && fuzzyCompareF(m_position[i], target[i]);
    record->state().setZOnly(othersEqual && !fuzzyCompareF(m_position[2], target[2]));
    record->state().setMotion(motion);
    m_newest = record;
    finishMove(record);
    return record;
}

void GcodeParser::finishMove(MotionRecord *record)
{
    GeometryLineState &state = record->state();
    state.setAbsolute(m_absolute);
    state.setSpindleSpeed(float(m_spindleSpeed));
    state.setFeed(float(m_feed));
    state.setMist(m_coolant & 1);
    state.setFlood(m_coolant & 2);
    state.setMetric(m_metric);
    state.setHasSpindleSpeed(m_spindleSpeedGiven);
    state.setSpindleDirection(m_spindleState);
    state.setPlane(m_plane);
    state.setCompensation(m_compensation);
    // A D word, once given, takes precedence over the tool number for all later moves.
    if (m_offsetGiven)
        state.setOffsetNumber(m_offsetNumber);
    else if (m_toolGiven)
        state.setOffsetNumber(m_toolNumber);
    // Must follow setMetric on the state, since the conversion reads that flag to decide whether
    // to scale.
    record->toMetric();
}
