#pragma once

#include "chunkstorage.h"
#include "geometrylines.h"
#include "subprogramline.h"

#include <QStringView>

#include <memory>

class GcodeLexer;
class GcodeWords;
class LexedLines;
class ProgramLine;

// The centre and radius words of one G2 or G3 motion, in millimetres once the
// motion is finished; NaN where the word was not given.
class ArcWords
{
public:
    ArcWords() = default;

    void setWords(const float *ijkr)
    {
        for (int i = 0; i < 4; ++i)
            m_words[i] = ijkr[i];
    }
    const float *words() const { return m_words; }
    void setClockwise(bool on) { setFlag(1, on); }
    bool isClockwise() const { return m_flags & 1; }
    void setCenterAbsolute(bool on) { setFlag(2, on); }
    bool isCenterAbsolute() const { return m_flags & 2; }
    void toMetric()
    {
        for (float &word : m_words)
            word = float(double(word) * 25.4);
    }

private:
    void setFlag(quint8 flag, bool on)
    {
        m_flags = quint8(on ? (m_flags | flag) : (m_flags & ~flag));
    }

    quint8 m_flags = 0;
    float m_words[4] = {};
};

// One motion of a line: its target and a snapshot of the modal state.
class MotionRecord
{
public:
    MotionRecord(const float *position, ArcWords *arcWords)
        : m_arcWords(arcWords)
    {
        for (int i = 0; i < 6; ++i)
            m_position[i] = position[i];
        m_state.setDefaults();
    }

    // X Y Z A B C; A, B and C are never converted.
    const float *position() const { return m_position; }
    Vector3D xyz() const { return Vector3D(m_position[0], m_position[1], m_position[2]); }
    Vector3D rotary() const { return Vector3D(m_position[3], m_position[4], m_position[5]); }
    ArcWords *arcWords() const { return m_arcWords; }
    GeometryLineState &state() { return m_state; }
    const GeometryLineState &state() const { return m_state; }

    void toMetric()
    {
        if (m_state.isMetric())
            return;
        for (int i = 0; i < 3; ++i)
            m_position[i] = float(double(m_position[i]) * 25.4);
        if (m_arcWords)
            m_arcWords->toMetric();
    }

private:
    ArcWords *m_arcWords;
    float m_position[6];
    GeometryLineState m_state;
};

// Interprets G-code a line at a time as far as drawing and timing need: the
// modal state, one record per motion and the dwell time. Never fails;
// unrecognised codes are ignored. One parser serves one walk of a program.
class GcodeParser
{
public:
    class SubprogramsDelegate
    {
    public:
        virtual ~SubprogramsDelegate() = default;
        virtual void subprogramLabel(int number) { Q_UNUSED(number) }
        // M99 or M17 was read.
        virtual void subprogramReturn() { }
        // M2 or M30 was read: the line's moves still count.
        virtual void programEnd() { }
        virtual void subprogramCall(const SubprogramCall &call) { Q_UNUSED(call) }
        // Whether the words of a line just split are applied; a refused
        // line changes nothing.
        virtual bool acceptsLine(const GcodeWords &words)
        {
            Q_UNUSED(words)
            return true;
        }
    };

    // The motions of the last line as pairs (previous, current); the first
    // pair starts where the lines before ended.
    class MoveCursor
    {
    public:
        bool next();
        void rewind();
        const MotionRecord &previous() const { return *m_previous; }
        const MotionRecord &current() const { return *m_current; }

    private:
        friend class GcodeParser;
        explicit MoveCursor(GcodeParser *parser)
            : m_parser(parser)
        { }

        GcodeParser *m_parser;
        const MotionRecord *m_previous = nullptr;
        const MotionRecord *m_current = nullptr;
        const chunk_storage<MotionRecord>::Chunk *m_chunk = nullptr;
        int m_position = -1;
    };

    GcodeParser();
    ~GcodeParser();
    GcodeParser(const GcodeParser &) = delete;
    GcodeParser &operator=(const GcodeParser &) = delete;

    void setDelegate(SubprogramsDelegate *delegate) { m_delegate = delegate; }
    void setSpindleSpeed(double speed) { m_spindleSpeed = speed; }

    void parseLine(QStringView line);
    void parseLine(const ProgramLine &line);
    // As above for a line of a program that stays as it is: the line's
    // words are kept under its number for replayLine.
    void parseLine(const ProgramLine &line, LexedLines &kept, int number);
    // Line number `number` again, from its kept words: what parseLine of its
    // text would do, without splitting the text anew.
    void replayLine(const LexedLines &kept, int number);
    MoveCursor &moves() { return m_cursor; }
    double dwellTime() const { return m_dwellTime; }
    const quint8 *axisUsage() const;

private:
    void beginLine();
    void applyWords();
    void applyMCode(quint16 code);
    void applyGCode(quint16 code);
    void setMetric(bool metric);
    void applyMotion(quint16 code);
    MotionRecord *addLinearMove(const float *target, int motion);
    void finishMove(MotionRecord *record);

    std::unique_ptr<GcodeLexer> m_lexer;
    chunk_storage<MotionRecord> m_records { 21 };
    chunk_storage<ArcWords> m_arcWords { 32 };
    MotionRecord m_carry;
    MotionRecord *m_newest = nullptr;
    MoveCursor m_cursor { this };

    bool m_metric = true;
    bool m_absolute = true;
    bool m_arcCenterAbsolute = false;
    // In the program's current unit; A, B and C in degrees.
    float m_position[6];
    int m_plane = 0;
    int m_coolant = 0;
    quint16 m_toolNumber = 0;
    bool m_toolGiven = false;
    quint16 m_offsetNumber = 0;
    bool m_offsetGiven = false;
    int m_compensation = 0;
    double m_feed = 0;
    double m_spindleSpeed = 0;
    bool m_spindleSpeedGiven = false;
    int m_spindleState = 0;
    double m_dwellTime = 0;
    SubprogramsDelegate *m_delegate = nullptr;
};
