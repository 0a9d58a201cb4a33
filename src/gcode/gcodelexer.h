#pragma once

#include "sequentialstorage.h"

#include "util/gcodeword.h"

#include <QLatin1String>
#include <QStringView>

#include <cmath>
#include <cstdint>
#include <limits>

class ProgramLine;

// The words of G-code text, as the controller reads them (gcodeword.h). The
// word texts live in pooled chunks that are reused for every line, so
// splitting a long program allocates nothing after its first lines.
class GcodeWords
{
public:
    GcodeWords();
    ~GcodeWords();
    GcodeWords(const GcodeWords &) = delete;
    GcodeWords &operator=(const GcodeWords &) = delete;

    void setLine(QStringView text);
    void setLine(QLatin1String text);
    void setLine(const ProgramLine &line);
    void clear();
    // Appends the words of the text.
    void split(QStringView text);
    void split(QLatin1String text);

    // Valid until the next clear.
    const sequential_storage<QStringView> &words() const { return m_words; }
    bool isEmpty() const { return m_words.isEmpty(); }

    static quint16 codeOf(QStringView word) { return gcodeword::codeOf(word); }

private:
    struct PoolChunk;

    template <class View> void splitWords(View text);
    // Room for this many characters in one pool chunk.
    QChar *reserveRoom(int length);
    void freeChunks();

    sequential_storage<QStringView> m_words { 64 };
    PoolChunk *m_firstChunk = nullptr;
    PoolChunk *m_fillChunk = nullptr;
};

// Truncated like a C cast, but defined for every double: NaN gives 0 and the
// rest saturates at the ends of the target type.
template <class Int> Int truncated(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= double(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    if (value >= double(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return Int(value);
}

enum GcodeParamKind { ParamF = 0, ParamS = 1, ParamT = 2, ParamD = 3, ParamH = 4 };

class GcodeParam
{
public:
    GcodeParam(int kind, double value)
        : m_kind(kind)
        , m_value(value)
    { }

    int kind() const { return m_kind; }
    double value() const { return m_value; }
    void setValue(double value) { m_value = value; }

private:
    int m_kind;
    double m_value;
};

// The tables of lines already lexed, by line number, so that a subprogram
// body read at every call is split at most twice: a line is kept when it is
// read a second time. Only what the text alone decides is kept: a line's
// bare coordinates take the motion of the lines before it, which is filled
// in at each replay. Holds at most a set number of bytes besides one index
// entry per program line; lines beyond that are lexed at every read.
class LexedLines
{
public:
    static constexpr qint64 DefaultMaxBytes = 16 * 1024 * 1024;

    // Drops every kept line; the index covers lines [0, count).
    void reset(int lineCount);
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    bool contains(int line) const { return line < m_index.count() && m_index[line] >= 0; }

private:
    friend class GcodeLexer;

    struct Line
    {
        int codes; // its G codes, then its M codes, from here in m_codes
        int gCount;
        int mCount;
        int params;
        int paramCount;
        int oNumbers;
        int oCount;
        int injectedAt; // the G code that is the motion of the lines before, -1 for none
        quint16 motion; // the motion the line leaves, when it sets one
        bool setsMotion;
        bool hasWords;
        quint8 axisUsage; // bit per axis
        double plWords[2];
        float axisWords[6];
        float arcWords[4];
    };

    enum { Unread = -1, ReadOnce = -2 };

    // The place for a line of that many table entries; null on the line's
    // first read and when the bytes are spent.
    Line *add(int line, int codes, int params, int oNumbers);

    sequential_storage<qint32> m_index { 4096 };
    sequential_storage<Line> m_lines { 256 };
    sequential_storage<quint16> m_codes { 1024 };
    sequential_storage<GcodeParam> m_params { 256 };
    sequential_storage<int> m_oNumbers { 256 };
    int m_lineCount = 0;
    qint64 m_bytes = 0;
    qint64 m_maxBytes = DefaultMaxBytes;
};

// Sorts the words of one line by letter into per-line tables, and keeps the
// current motion code and the axes the program has used from line to line.
class GcodeLexer : public GcodeWords
{
public:
    enum Axis { X, Y, Z, A, B, C };
    enum ArcWord { I, J, K, R };

    // False when the line holds no word; the tables then still hold the
    // previous line.
    bool lex(QStringView text);
    bool lex(QLatin1String text);
    bool lex(const ProgramLine &line);
    // As lex, and keeps the tables of that line number, if there is room.
    bool lex(const ProgramLine &text, LexedLines &kept, int line);
    // The tables of a kept line, as lex would have made them from its text.
    bool replay(const LexedLines &kept, int line);

    const sequential_storage<GcodeParam> &params() const { return m_params; }
    const sequential_storage<quint16> &gCodes() const { return m_gCodes; }
    const sequential_storage<quint16> &mCodes() const { return m_mCodes; }
    const sequential_storage<int> &oNumbers() const { return m_oNumbers; }
    const float *axisWords() const { return m_axisWords; }
    const float *arcWords() const { return m_arcWords; }
    // P then L.
    const double *plWords() const { return m_plWords; }
    const quint8 *axisUsage() const { return m_axisUsage; }
    quint16 motionCode() const { return m_motionCode; }

    // The value of a word's text after its letter: a number as Qt reads it,
    // 0 when it is none.
    static double wordValue(QStringView word);
    static int wordInt(QStringView word);

private:
    // Sorts the words split last into the tables.
    bool sortWords();
    void resetLine();
    void addParam(int kind, QStringView word)
    {
        m_params.append(GcodeParam(kind, wordValue(word)));
    }
    void classifyGCode(quint16 code);

    sequential_storage<GcodeParam> m_params { 64 };
    sequential_storage<quint16> m_gCodes { 512 };
    sequential_storage<quint16> m_mCodes { 512 };
    sequential_storage<int> m_oNumbers { 256 };
    double m_plWords[2] = { 0.0, 1.0 };
    float m_axisWords[6] = {};
    float m_arcWords[4] = {};
    bool m_coordinatesSeen = false;
    int m_wordState = 0;
    // Of the last line lexed: where the motion of the lines before went in
    // (-1 for nowhere), and whether it set a motion of its own.
    int m_injectedAt = -1;
    bool m_setsMotion = false;
    quint8 m_lineAxisUsage = 0; // bit per axis the last line named

    quint16 m_motionCode = 0;
    quint8 m_axisUsage[6] = {};
};
