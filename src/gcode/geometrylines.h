#pragma once

#include "chunkstorage.h"
#include "sequentialstorage.h"

#include "util/vector.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <utility>

// The nearest of 16, 32 and 64 MiB to a wanted growth in bytes; a tie goes
// to the smaller.
qint64 snapGrowBytes(qint64 bytes);

// The modal state that travels with every parsed move and every tool-path
// piece: 12 bytes, copied bytewise.
class GeometryLineState
{
public:
    enum Motion { Linear = 0, Rapid = 1, ArcCw = 2, ArcCcw = 3 };

    float feed() const { return m_feed; }
    void setFeed(float feed) { m_feed = feed; }
    float spindleSpeed() const { return m_spindleSpeed; }
    void setSpindleSpeed(float speed) { m_spindleSpeed = speed; }

    int isMetric() const { return bit(0); }
    void setMetric(bool on) { setBit(0, on); }
    int isAbsolute() const { return bit(1); }
    void setAbsolute(bool on) { setBit(1, on); }
    int isZOnly() const { return bit(2); }
    void setZOnly(bool on) { setBit(2, on); }
    int isMist() const { return bit(3); }
    void setMist(bool on) { setBit(3, on); }
    int isFlood() const { return bit(4); }
    void setFlood(bool on) { setBit(4, on); }
    int isArcCenterAbsolute() const { return bit(5); }
    void setArcCenterAbsolute(bool on) { setBit(5, on); }
    int hasSpindleSpeed() const { return bit(6); }
    void setHasSpindleSpeed(bool on) { setBit(6, on); }
    int hasOffsetNumber() const { return bit(7); }
    void setOffsetNumber(quint16 number)
    {
        setBit(7, true);
        m_offsetNumber = number;
    }
    quint16 offsetNumber() const { return m_offsetNumber; }

    int motion() const { return field(8); }
    void setMotion(int motion) { setField(8, motion); }
    bool isRapid() const { return motion() == Rapid; }
    bool isArc() const { return motion() >= ArcCw; }
    bool isArcCw() const { return motion() == ArcCw; }
    int plane() const { return field(10); }
    void setPlane(int plane) { setField(10, plane); }
    int compensation() const { return field(12); }
    void setCompensation(int compensation) { setField(12, compensation); }
    int spindleDirection() const { return field(14); }
    void setSpindleDirection(int direction) { setField(14, direction); }

    quint16 flags() const { return m_flags; }
    void setFlags(quint16 flags) { m_flags = flags; }

    // Feed and speed 0, metric and absolute, no offset number.
    void setDefaults()
    {
        m_feed = 0;
        m_spindleSpeed = 0;
        m_flags = 3;
        m_offsetNumber = 0;
    }

private:
    int bit(int n) const { return (m_flags >> n) & 1; }
    void setBit(int n, bool on)
    {
        m_flags = quint16(on ? (m_flags | (1u << n)) : (m_flags & ~(1u << n)));
    }
    int field(int shift) const { return (m_flags >> shift) & 3; }
    void setField(int shift, int value)
    {
        m_flags = quint16((m_flags & ~(3u << shift)) | ((unsigned(value) & 3u) << shift));
    }

    float m_feed;
    float m_spindleSpeed;
    quint16 m_flags;
    quint16 m_offsetNumber;
};

static_assert(sizeof(GeometryLineState) == 12);

// One straight piece of the tool path, in millimetres, as a value. The rotary
// values of its move are kept by GeometryLines: most programs never turn an
// axis, and a move's many pieces share them.
class LineSegment
{
public:
    LineSegment(const Vector3D &start, const Vector3D &end)
        : m_start(start)
        , m_end(end)
    {
        m_state.setDefaults();
    }
    LineSegment(const Vector3D &start, const Vector3D &end, const GeometryLineState &state)
        : m_start(start)
        , m_end(end)
        , m_state(state)
    { }

    const Vector3D &start() const { return m_start; }
    void setStart(const Vector3D &point) { m_start = point; }
    const Vector3D &end() const { return m_end; }
    void setEnd(const Vector3D &point) { m_end = point; }
    GeometryLineState &state() { return m_state; }
    const GeometryLineState &state() const { return m_state; }

    // Within 0.01 mm of the piece (sum of the distances to both ends less its
    // length).
    bool containsPoint(const Vector3D &point) const;

private:
    Vector3D m_start;
    Vector3D m_end;
    GeometryLineState m_state;
};

static_assert(sizeof(LineSegment) == 36);

// The display record of one piece: five bytes, as there is one for every
// piece of the biggest programs.
#pragma pack(push, 1)
struct LineFlags
{
    qint32 m_vertexIndex = -1; // first vertex in the drawer's buffer, -1 while none
    quint8 m_bits = 0;

    int vertexIndex() const { return m_vertexIndex; }
    bool isDrawn() const { return m_bits & 1; }
    bool isExecuted() const { return m_bits & 2; }
};
#pragma pack(pop)

static_assert(sizeof(LineFlags) == 5);

class GeometryEvents : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void cleared();
};

// Records in insertion order that keep their address for the life of the
// container. They come from big chunks of one size, filled in order, so that
// record i is found from its number: no index of pointers.
template <class T> class BaseGeometryLines
{
public:
    BaseGeometryLines();
    ~BaseGeometryLines() = default;
    BaseGeometryLines(const BaseGeometryLines &) = delete;
    BaseGeometryLines &operator=(const BaseGeometryLines &) = delete;

    // Raises the chunk size for a big program before it is parsed; only an
    // empty container changes it.
    void setGrowSizes(int programLineCount);

    T *append(const T &record)
    {
        T *placed = new (m_records.take()) T(record);
        if (m_leftInChunk == 0) {
            // The first record of the next chunk.
            if (m_chunkStarts.isEmpty())
                setPerChunk(m_records.chunkCapacity());
            m_chunkStarts.append(placed);
            m_leftInChunk = m_perChunk;
        }
        --m_leftInChunk;
        ++m_count;
        return placed;
    }

    int count() const { return m_count; }
    T *at(int i) const
    {
        // i / m_perChunk as a multiply and a shift: exact for every
        // non-negative int.
        const int chunk = int((quint64(i) * m_divisor) >> m_shift);
        return m_chunkStarts[chunk] + (i - chunk * m_perChunk);
    }
    // Record i (i > 0) and the one before it, with one division.
    std::pair<const T *, const T *> withPrevious(int i) const
    {
        const int chunk = int((quint64(i) * m_divisor) >> m_shift);
        const int offset = i - chunk * m_perChunk;
        const T *record = m_chunkStarts[chunk] + offset;
        return { record, offset > 0 ? record - 1 : m_chunkStarts[chunk - 1] + (m_perChunk - 1) };
    }
    GeometryEvents *events() const { return m_events.get(); }

    qint64 memUsage() const;
    void dump() const;

    // Empties the container and keeps its chunks for refilling.
    void reset();
    // Gives every chunk back and announces it.
    void clear();
    void swap(BaseGeometryLines &other) noexcept;

    int chunkCapacity() const { return m_records.chunkCapacity(); }
    int chunkCount() const { return m_records.chunkCount(); }

protected:
    void setPerChunk(int perChunk);

    std::unique_ptr<GeometryEvents> m_events;
    chunk_storage<T> m_records;
    sequential_storage<T *> m_chunkStarts { 64 };
    int m_count = 0;
    int m_leftInChunk = 0;
    int m_perChunk = 1;
    quint64 m_divisor = 1;
    int m_shift = 0;
};

// The pieces of a tool path and the rotary values of their moves. A piece's
// start is nearly always the end of the piece before it, and runs of pieces
// share one modal state: only the end is kept for every piece. A start that
// differs from the end before it and a state that differs from the one before
// it are kept where they occur, each marked by a bit of the piece; the bit's
// rank among the marks finds it again. So every piece is found from its
// number alone, in any order.
class GeometryLines
{
public:
    GeometryLines() = default;
    GeometryLines(const GeometryLines &) = delete;
    GeometryLines &operator=(const GeometryLines &) = delete;

    // Raises the chunk size for a big program before it is parsed; only an
    // empty container changes it.
    void setGrowSizes(int programLineCount) { m_ends.setGrowSizes(programLineCount); }

    void append(const Vector3D &start, const Vector3D &end, const GeometryLineState &state,
        const Vector3D &startRotary, const Vector3D &endRotary);
    void append(const LineSegment &piece, const Vector3D &startRotary, const Vector3D &endRotary)
    {
        append(piece.start(), piece.end(), piece.state(), startRotary, endRotary);
    }
    // A piece of a move that turns no axis.
    void append(const LineSegment &piece) { append(piece, Vector3D(0, 0, 0), Vector3D(0, 0, 0)); }

    int count() const { return m_ends.count(); }
    const Vector3D &end(int i) const { return *m_ends.at(i); }
    const Vector3D &start(int i) const
    {
        const Marks &marks = m_marks[i >> 6];
        const quint64 bit = quint64(1) << (i & 63);
        if (!(marks.starts & bit))
            return end(i - 1);
        return m_starts[marks.startsBefore + countBits(marks.starts & (bit - 1))];
    }
    const GeometryLineState &state(int i) const
    {
        const Marks &marks = m_marks[i >> 6];
        // The marks up to and including piece i's; piece 0 is always marked.
        const quint64 upTo = (quint64(2) << (i & 63)) - 1;
        return m_states[marks.statesBefore + countBits(marks.states & upTo) - 1];
    }
    LineSegment piece(int i) const
    {
        if (m_marks[i >> 6].starts & (quint64(1) << (i & 63)))
            return LineSegment(start(i), end(i), state(i));
        // The start is the end before: both found with one division.
        const auto [end, before] = m_ends.withPrevious(i);
        return LineSegment(*before, *end, state(i));
    }

    class Reader;

    // The rotary values at the start and the end of piece i's move.
    Vector3D startRotary(int i) const { return runOf(i).start; }
    Vector3D endRotary(int i) const { return runOf(i).end; }
    int rotaryRunCount() const { return m_rotaryRuns.count(); }
    // How many starts and states are kept beside the ends.
    int startCount() const { return m_starts.count(); }
    int stateCount() const { return m_states.count(); }

    GeometryEvents *events() const { return m_ends.events(); }
    int chunkCapacity() const { return m_ends.chunkCapacity(); }
    int chunkCount() const { return m_ends.chunkCount(); }

    qint64 memUsage() const;
    void dump() const;
    // Empties the container and keeps its memory for refilling.
    void reset();
    // Gives every chunk back and announces it.
    void clear();
    void swap(GeometryLines &other) noexcept;

private:
    // The marks of 64 pieces, and how many starts and states the pieces
    // before them hold.
    struct Marks
    {
        quint64 starts;
        quint64 states;
        qint32 startsBefore;
        qint32 statesBefore;
    };

    struct RotaryRun
    {
        qint32 first; // the run's first piece
        Vector3D start;
        Vector3D end;
    };

    RotaryRun runOf(int i) const;

    // Inline where the target has no instruction for it: the library call
    // would cost more than the rest of a piece's lookup.
    static int countBits(quint64 bits)
    {
#if defined(__POPCNT__)
        return __builtin_popcountll(bits);
#else
        bits -= (bits >> 1) & 0x5555555555555555ull;
        bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
        bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0full;
        return int((bits * 0x0101010101010101ull) >> 56);
#endif
    }

    BaseGeometryLines<Vector3D> m_ends;
    sequential_storage<Marks> m_marks { 4096 };
    sequential_storage<Vector3D> m_starts { 4096 };
    sequential_storage<GeometryLineState> m_states { 4096 };
    sequential_storage<RotaryRun> m_rotaryRuns { 4096 };
};

// Reads the pieces of one GeometryLines as random access does, but a piece
// that follows the last one read costs a step instead of a search: for the
// loops that walk a path in order. Each reader is its own: one per thread.
class GeometryLines::Reader
{
public:
    explicit Reader(const GeometryLines &lines)
        : m_lines(lines)
    { }

    // Makes piece i the one read.
    void moveTo(int i)
    {
        if (i == m_index)
            return;
        if (i == m_index + 1 && (i & 63) != 0)
            step(i);
        else
            seek(i);
    }
    const Vector3D &start() const { return *m_start; }
    const Vector3D &end() const { return *m_end; }
    const GeometryLineState &state() const { return *m_state; }

private:
    void step(int i)
    {
        const quint64 bit = quint64(1) << (i & 63);
        m_index = i;
        // Unmarked, the start is the bytes of the end before it.
        m_start = (m_marks.starts & bit) ? &m_lines.m_starts[m_nextStart++] : m_end;
        if (m_marks.states & bit)
            m_state = &m_lines.m_states[++m_stateIndex];
        m_end = &m_lines.end(i);
    }
    void seek(int i)
    {
        const Marks &marks = m_lines.m_marks[i >> 6];
        const quint64 upTo = (quint64(2) << (i & 63)) - 1;
        m_marks = marks;
        m_index = i;
        m_nextStart = marks.startsBefore + countBits(marks.starts & upTo);
        m_stateIndex = marks.statesBefore + countBits(marks.states & upTo) - 1;
        m_start = &m_lines.start(i);
        m_end = &m_lines.end(i);
        m_state = &m_lines.m_states[m_stateIndex];
    }

    const GeometryLines &m_lines;
    Marks m_marks {};
    int m_index = -2;
    int m_nextStart = 0; // the next kept start
    int m_stateIndex = 0;
    const Vector3D *m_start = nullptr;
    const Vector3D *m_end = nullptr;
    const GeometryLineState *m_state = nullptr;
};

// The display records of a tool path's pieces, side by side in one array
// of exactly their number.
class GeometryLineFlags
{
public:
    GeometryLineFlags();
    GeometryLineFlags(const GeometryLineFlags &) = delete;
    GeometryLineFlags &operator=(const GeometryLineFlags &) = delete;

    // One new record {-1, 0} per piece, in place of those held.
    void build(int count);

    int count() const { return m_records.count(); }
    const LineFlags *at(int i) const { return &m_records[i]; }
    GeometryEvents *events() const { return m_events.get(); }

    void setVertexIndex(int i, int vertexIndex) { m_records[i].m_vertexIndex = vertexIndex; }
    void setExecuted(int i, bool on) { setBit(i, 2, on); }
    void setDrawn(int i, bool on) { setBit(i, 1, on); }

    qint64 memUsage() const;
    void dump() const;
    // Gives the records back and announces it.
    void clear();

private:
    void setBit(int i, quint8 bit, bool on)
    {
        LineFlags &flags = m_records[i];
        flags.m_bits = quint8(on ? (flags.m_bits | bit) : (flags.m_bits & ~bit));
    }

    sequential_storage<LineFlags> m_records;
    std::unique_ptr<GeometryEvents> m_events;
};

extern template class BaseGeometryLines<Vector3D>;
