/*
 * Splits program lines into words, sorts the words by letter into per-line tables, and keeps those
 * tables for lines read again. Text is split into pooled characters, sortWords then fills the
 * tables, and the motion code and axis usage carry over from one line to the next. Because of that
 * carried state, lines must be lexed or replayed in the order the program runs them. A kept line
 * is replayed from its record, with only the carried motion filled in anew.
 */
#include "gcodelexer.h"

#include "programline.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

// A block of characters filled from the front: the next free place is chars + capacity - free. The
// word views point into it, so it must outlive them.
struct GcodeWords::PoolChunk
{
    explicit PoolChunk(int size)
        : chars(new QChar[size_t(size)])
        , capacity(size)
        , free(size)
    { }
    ~PoolChunk() { delete[] chars; }
    PoolChunk(const PoolChunk &) = delete;
    PoolChunk &operator=(const PoolChunk &) = delete;

    QChar *chars;
    int capacity;
    int free;
    PoolChunk *next = nullptr;
};

namespace {

constexpr int MinPoolChunk = 512;

// Marks an axis or arc word the line does not have, which differs from one given as 0.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// ASCII digits with at most one leading '-' and any dots: the common case,
// read without building a QString.
bool toAscii(QStringView text, char *out, int size)
{
    // With the 64 character buffers of the callers, texts of up to 63 characters pass.
    if (text.size() >= size)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A '-' passes at any position here; the callers reject a misplaced one by checking that
        // the conversion consumed the whole text.
        if (!((u >= '0' && u <= '9') || u == '.' || u == '-'))
            return false;
        out[i] = char(u);
    }
    return true;
}

// Exact for at most 15 digits: the digits and the power of ten are exact
// doubles, and one division rounds correctly. False sends the text to the
// general conversion.
bool fastDecimal(QStringView text, double *value)
{
    static constexpr double powers[]
        = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
    const QChar *p = text.data();
    const QChar *const end = p + text.size();
    const bool negative = p != end && *p == QLatin1Char('-');
    if (negative)
        ++p;
    const QChar *const first = p;
    quint64 digits = 0;
    const auto isDigit = [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; };
    while (p != end && isDigit(*p))
        digits = digits * 10 + (p++->unicode() - '0');
    // For "-12.50" the digits become 1250 with 2 decimals, so 1250 / 100 gives 12.5, then negated.
    const qsizetype whole = p - first;
    qsizetype decimals = 0;
    if (p != end && *p == QLatin1Char('.')) {
        const QChar *const fraction = ++p;
        while (p != end && isDigit(*p))
            digits = digits * 10 + (p++->unicode() - '0');
        decimals = p - fraction;
    }
    // Refuses leftover characters, a text without digits, and long numbers. The digit sum may have
    // wrapped around for a very long number, but it is discarded here before use. The limit also
    // keeps decimals within the table of powers.
    if (p != end || whole + decimals == 0 || whole + decimals > 15)
        return false;
    const double magnitude = double(digits) / powers[decimals];
    *value = negative ? -magnitude : magnitude;
    return true;
}

} // namespace

GcodeWords::GcodeWords() = default;

GcodeWords::~GcodeWords() { freeChunks(); }

// Leaves every word view dangling, so m_words has to be emptied before this is called on a living
// object.
void GcodeWords::freeChunks()
{
    PoolChunk *chunk = m_firstChunk;
    while (chunk) {
        PoolChunk *next = chunk->next;
        delete chunk;
        chunk = next;
    }
    m_firstChunk = m_fillChunk = nullptr;
}

void GcodeWords::setLine(QStringView text)
{
    clear();
    split(text);
}

void GcodeWords::setLine(QLatin1String text)
{
    clear();
    split(text);
}

void GcodeWords::setLine(const ProgramLine &line)
{
    // The generic lambda picks the overload that fits the text type the line hands over.
    line.visit([this](auto text) { setLine(text); });
}

void GcodeWords::clear()
{
    m_words.clear();
    // Texts that outgrew the first chunk leave one chunk as large as all of
    // them: a few long lines must not leave a chain for every later line.
    if (m_firstChunk && m_firstChunk->next) {
        // Chunks of 512 and 3000 characters, for example, are replaced by one of 3512.
        qint64 capacity = 0;
        for (const PoolChunk *chunk = m_firstChunk; chunk; chunk = chunk->next)
            capacity += chunk->capacity;
        freeChunks();
        m_firstChunk
            = new PoolChunk(int(std::min<qint64>(capacity, std::numeric_limits<int>::max())));
    }
    if (m_firstChunk)
        m_firstChunk->free = m_firstChunk->capacity;
    // Filling starts over at the first chunk, so the next words overwrite the characters of the
    // previous ones.
    m_fillChunk = m_firstChunk;
}

void GcodeWords::split(QStringView text) { splitWords(text); }

void GcodeWords::split(QLatin1String text) { splitWords(text); }

template <class View> void GcodeWords::splitWords(View text)
{
    // The words of a text are never longer than the text, so they are written
    // straight into one pool chunk with room for all of it.
    QChar *const base = reserveRoom(int(text.size()));
    // Room was reserved for the whole text, but only the characters used are taken, so a further
    // split continues right behind them.
    const int used = gcodeword::split(
        text, base, [this](QChar *word, int length) { m_words.append(QStringView(word, length)); });
    if (m_fillChunk)
        m_fillChunk->free -= used;
}

QChar *GcodeWords::reserveRoom(int length)
{
    // Chunks too small for this text are passed over and what they have left stays unused until
    // the next clear.
    while (m_fillChunk && m_fillChunk->free < length)
        m_fillChunk = m_fillChunk->next;
    if (!m_fillChunk) {
        // A text longer than the minimum gets a chunk of exactly its length, since its words must
        // all fit into one.
        PoolChunk *chunk = new PoolChunk(std::max(MinPoolChunk, length));
        if (!m_firstChunk) {
            m_firstChunk = chunk;
        } else {
            // m_fillChunk has run off the end of the chain by now, so the tail is searched from
            // the front.
            PoolChunk *last = m_firstChunk;
            while (last->next)
                last = last->next;
            last->next = chunk;
        }
        m_fillChunk = chunk;
    }
    return m_fillChunk->chars + (m_fillChunk->capacity - m_fillChunk->free);
}

// Tries the cheapest conversion first: plain decimals by one division, then from_chars on an ASCII
// copy, and the QString conversion for texts with other characters, such as a '+'.
double GcodeLexer::wordValue(QStringView word)
{
    const QStringView text = word.mid(1);
    if (text.isEmpty())
        return 0;
    double fast;
    if (fastDecimal(text, &fast))
        return fast;
    char ascii[64];
    if (toAscii(text, ascii, int(sizeof ascii))) {
        double value = 0;
        const char *end = ascii + text.size();
        const auto result = std::from_chars(ascii, end, value);
        // from_chars stops at the first character it cannot use, so the end is checked as well:
        // "1.2.3" gives 0, not 1.2.
        if (result.ec == std::errc() && result.ptr == end)
            return value;
        if (result.ec == std::errc::result_out_of_range)
            return text.toString().toDouble();
        return 0;
    }
    return text.toString().toDouble();
}

int GcodeLexer::wordInt(QStringView word)
{
    const QStringView text = word.mid(1);
    char ascii[64];
    if (toAscii(text, ascii, int(sizeof ascii))) {
        int value = 0;
        const char *end = ascii + text.size();
        const auto result = std::from_chars(ascii, end, value);
        // A fraction is not truncated: "5.0" stops at the dot and gives 0. So does a number too
        // large for int.
        return result.ec == std::errc() && result.ptr == end ? value : 0;
    }
    return text.toString().toInt();
}

// Clears what belongs to one line. m_motionCode and m_axisUsage are left alone, as they carry over
// to the following lines.
void GcodeLexer::resetLine()
{
    m_params.clear();
    m_gCodes.clear();
    m_mCodes.clear();
    m_oNumbers.clear();
    // The values of P and L for a line that names neither.
    m_plWords[0] = 0.0;
    m_plWords[1] = 1.0;
    for (float &value : m_axisWords)
        value = notANumber;
    for (float &value : m_arcWords)
        value = notANumber;
    m_coordinatesSeen = false;
    m_wordState = 0;
    m_injectedAt = -1;
    m_setsMotion = false;
    m_lineAxisUsage = 0;
}

bool GcodeLexer::lex(QStringView text)
{
    setLine(text);
    return sortWords();
}

bool GcodeLexer::lex(QLatin1String text)
{
    setLine(text);
    return sortWords();
}

bool GcodeLexer::lex(const ProgramLine &line)
{
    setLine(line);
    return sortWords();
}

bool GcodeLexer::sortWords()
{
    // Returns before resetLine, which is why a line without words leaves the previous tables in
    // place.
    if (isEmpty())
        return false;
    resetLine();
    for (const QStringView &word : words()) {
        const char16_t letter = word[0].unicode();
        int axis = -1;
        int arc = -1;
        switch (letter) {
        case 'X':
            axis = X;
            break;
        case 'Y':
            axis = Y;
            break;
        case 'Z':
            axis = Z;
            break;
        case 'A':
            axis = A;
            break;
        case 'B':
            axis = B;
            break;
        case 'C':
            axis = C;
            break;
        case 'I':
            arc = I;
            break;
        case 'J':
            arc = J;
            break;
        case 'K':
            arc = K;
            break;
        case 'R':
            arc = R;
            break;
        case 'F':
            addParam(ParamF, word);
            break;
        case 'S':
            addParam(ParamS, word);
            break;
        case 'T':
            addParam(ParamT, word);
            break;
        case 'D':
            addParam(ParamD, word);
            break;
        case 'H':
            addParam(ParamH, word);
            break;
        case 'P':
            // A repeated P or L overwrites the one before, while F, S, T, D and H words are all
            // kept in order.
            m_plWords[0] = wordValue(word);
            break;
        case 'L':
            m_plWords[1] = wordValue(word);
            break;
        case 'G': {
            const quint16 code = codeOf(word);
            m_gCodes.append(code);
            classifyGCode(code);
            break;
        }
        case 'M':
            m_mCodes.append(gcodeword::mCodeOf(word));
            break;
        case 'O':
            m_oNumbers.append(wordInt(word));
            break;
        default:
            break;
        }
        // Only axis and arc words continue from here; the others are already in their tables.
        if (axis < 0 && arc < 0)
            continue;
        // Bare coordinates take the motion of the lines before.
        if (!m_coordinatesSeen && m_wordState == 0) {
            // After a G1 line, "G90 X5" gets G1 inserted at index 1, behind G90, which leaves
            // m_wordState at 0. The index is remembered because a replay may need another motion
            // in that place.
            m_injectedAt = m_gCodes.count();
            m_gCodes.append(m_motionCode);
        }
        // Set at the first coordinate, so a line gets at most one inserted motion.
        m_coordinatesSeen = true;
        const float value = float(wordValue(word));
        if (axis >= 0) {
            m_axisWords[axis] = value;
            m_axisUsage[axis] = 1;
            // X and A together give 1 | 8 = 9. Unlike m_axisUsage this covers the one line, so
            // that a replay can mark the same axes.
            m_lineAxisUsage = quint8(m_lineAxisUsage | (1 << axis));
        } else {
            m_arcWords[arc] = value;
        }
    }
    return true;
}

void GcodeLexer::classifyGCode(quint16 code)
{
    // The high byte is the whole number and the low byte the decimal: 0x2B01 is 43 and 1.
    switch (code) {
    case 0x0000: // G0
    case 0x0100: // G1
    case 0x0200: // G2
    case 0x0300: // G3
    case 0x0500: // G5
    case 0x2100: // G33
    case 0x2600: // G38
    case 0x4900: // G73
    case 0x4C00: // G76
    case 0x5100: // G81
    case 0x5200: // G82
    case 0x5300: // G83
    case 0x5500: // G85
    case 0x5600: // G86
    case 0x5900: // G89
        // Any state other than 0 stops the insertion of the carried motion for coordinates that
        // follow on the line. Only this group also replaces the motion that later lines inherit.
        m_wordState = 2;
        m_motionCode = code;
        m_setsMotion = true;
        break;
    case 0x0A00: // G10
    case 0x1C00: // G28
    case 0x1E00: // G30
    case 0x5C00: // G92
        // These codes take the coordinates of the line for themselves: after "G92 X0" the motion
        // from before still applies to the next bare coordinates.
        m_wordState = 1;
        break;
    case 0x2B01: // G43.1
        m_wordState = 3;
        break;
    default:
        break;
    }
}

bool GcodeLexer::lex(const ProgramLine &text, LexedLines &kept, int line)
{
    const bool hasWords = lex(text);
    // The G code count includes an inserted motion, so its slot is stored too.
    LexedLines::Line *record = hasWords
        ? kept.add(line, m_gCodes.count() + m_mCodes.count(), m_params.count(), m_oNumbers.count())
        : kept.add(line, 0, 0, 0);
    // Not being kept is no failure: the tables of this lexer are filled either way.
    if (!record)
        return hasWords;
    record->hasWords = hasWords;
    if (!hasWords)
        return false;
    // G codes and M codes share one run, so the M codes start where the first copy ended.
    quint16 *codes = kept.m_codes.data() + record->codes;
    codes = std::copy(m_gCodes.begin(), m_gCodes.end(), codes);
    std::copy(m_mCodes.begin(), m_mCodes.end(), codes);
    record->gCount = m_gCodes.count();
    record->mCount = m_mCodes.count();
    std::copy(m_params.begin(), m_params.end(), kept.m_params.data() + record->params);
    std::copy(m_oNumbers.begin(), m_oNumbers.end(), kept.m_oNumbers.data() + record->oNumbers);
    record->injectedAt = m_injectedAt;
    record->setsMotion = m_setsMotion;
    // Matters only together with setsMotion; otherwise it is just the motion carried at this read,
    // which a replay ignores.
    record->motion = m_motionCode;
    std::copy_n(m_plWords, 2, record->plWords);
    std::copy_n(m_axisWords, 6, record->axisWords);
    std::copy_n(m_arcWords, 4, record->arcWords);
    record->axisUsage = m_lineAxisUsage;
    return true;
}

bool GcodeLexer::replay(const LexedLines &kept, int line)
{
    // The line must be a kept one, as contains tells: the markers for unread and read once are
    // negative and no valid index.
    const LexedLines::Line &record = kept.m_lines[kept.m_index[line]];
    // Leaves the tables as they were, just as lex does for a line without words.
    if (!record.hasWords)
        return false;
    const auto refill = [](auto &table, const auto *from, int count) {
        table.clear();
        for (int i = 0; i < count; ++i)
            table.append(from[i]);
    };
    const quint16 *codes = kept.m_codes.data() + record.codes;
    refill(m_gCodes, codes, record.gCount);
    refill(m_mCodes, codes + record.gCount, record.mCount);
    refill(m_params, kept.m_params.data() + record.params, record.paramCount);
    refill(m_oNumbers, kept.m_oNumbers.data() + record.oNumbers, record.oCount);
    // Must come before the line's own motion is taken over: in "X5 G0" after a G1 line, the
    // inserted code is G1 and only the lines after it inherit G0.
    if (record.injectedAt >= 0)
        m_gCodes[record.injectedAt] = m_motionCode;
    if (record.setsMotion)
        m_motionCode = record.motion;
    std::copy_n(record.plWords, 2, m_plWords);
    std::copy_n(record.axisWords, 6, m_axisWords);
    std::copy_n(record.arcWords, 4, m_arcWords);
    for (int axis = 0; axis < 6; ++axis) {
        // Marks are only added, since the usage covers the whole program so far.
        if (record.axisUsage & (1 << axis))
            m_axisUsage[axis] = 1;
    }
    m_injectedAt = record.injectedAt;
    m_setsMotion = record.setsMotion;
    m_lineAxisUsage = record.axisUsage;
    return true;
}

void LexedLines::reset(int lineCount)
{
    // The index stays empty until the first add, so a program that never keeps lines does not pay
    // for it.
    m_index.release();
    m_lines.release();
    m_codes.release();
    m_params.release();
    m_oNumbers.release();
    m_lineCount = lineCount;
    m_bytes = 0;
}

LexedLines::Line *LexedLines::add(int line, int codes, int params, int oNumbers)
{
    if (line < 0 || line >= m_lineCount || contains(line))
        return nullptr;
    if (m_index.isEmpty())
        m_index.appendCopies(m_lineCount, Unread);
    // A body read once, as most are, costs no copy.
    if (m_index[line] == Unread) {
        m_index[line] = ReadOnce;
        return nullptr;
    }
    const qint64 bytes = qint64(sizeof(Line)) + qint64(codes) * qint64(sizeof(quint16))
        + qint64(params) * qint64(sizeof(GcodeParam)) + qint64(oNumbers) * qint64(sizeof(int));
    // A refused line stays marked as read once, so it is tried again at its next read. Comparing
    // with the remaining bytes also refuses everything when the limit was lowered below what is in
    // use.
    if (bytes > m_maxBytes - m_bytes)
        return nullptr;
    m_bytes += bytes;
    // The count before the append is the position the new record will get.
    m_index[line] = m_lines.count();
    Line record {};
    // The record stores positions in the shared tables, taken before they grow by this line's
    // entries.
    record.codes = m_codes.count();
    record.params = m_params.count();
    record.paramCount = params;
    record.oNumbers = m_oNumbers.count();
    record.oCount = oNumbers;
    record.injectedAt = -1;
    m_lines.append(record);
    // Placeholders only: the caller copies the real entries over them, and must pass the same
    // counts here as it copies.
    m_codes.appendCopies(codes, 0);
    m_params.appendCopies(params, GcodeParam(0, 0));
    m_oNumbers.appendCopies(oNumbers, 0);
    return &m_lines.last();
}
