/*
 * Stores the pieces of a tool path compactly and finds each by its number. Appending compares a
 * piece with the one before it: the end is kept every time, while starts, states and rotary values
 * are kept only where they change, and the marks written along the way let lookups count back to
 * them. Pieces must therefore arrive in path order, and the growth size takes effect only before
 * the first of them. Display flags sit in a separate array, sized in one go from the number of
 * pieces.
 */
#include "geometrylines.h"

#include "util/textformat.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr qint64 MiB = 1024 * 1024;

QString sizeText(qint64 bytes)
{
    // Clamped before narrowing to int: a total above 2^31 - 1 bytes shows as that maximum instead
    // of wrapping.
    return formatSize(int(std::min<qint64>(bytes, std::numeric_limits<int>::max())));
}

} // namespace

qint64 snapGrowBytes(qint64 bytes)
{
    qint64 choice = 16 * MiB;
    // Strictly less, so 24 MiB, which lies 8 MiB from both 16 and 32, stays at 16.
    if (std::llabs(bytes - 32 * MiB) < std::llabs(bytes - choice))
        choice = 32 * MiB;
    if (std::llabs(bytes - 64 * MiB) < std::llabs(bytes - choice))
        choice = 64 * MiB;
    return choice;
}

// The limit applies to the detour through the point, not to its distance from the line: 0.2 mm
// beside the middle of a 10 mm piece the detour is about 0.008 mm, which still counts as on it.
bool LineSegment::containsPoint(const Vector3D &point) const
{
    const auto distance = [](const Vector3D &a, const Vector3D &b) {
        const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
        return std::sqrt(x * x + y * y + z * z);
    };
    return distance(point, m_start) + distance(point, m_end) - distance(m_end, m_start) < 0.01f;
}

template <class T>
BaseGeometryLines<T>::BaseGeometryLines()
    : m_events(std::make_unique<GeometryEvents>())
{
    m_records.setHugePages(true);
}

template <class T> void BaseGeometryLines<T>::setGrowSizes(int programLineCount)
{
    // One record is expected for every six program lines. With 12-byte records, 18 million lines
    // give 3 million records or 36,000,000 bytes, which snaps to 32 MiB and a chunk capacity of
    // 2796202.
    const qint64 n = programLineCount / 6;
    const qint64 storageBytes = snapGrowBytes(n * qint64(sizeof(T)));
    const int capacity = int(storageBytes / qint64(sizeof(T)));
    // Kept chunks of another size would break the arithmetic of at().
    if (m_count == 0 && capacity != m_records.chunkCapacity()) {
        // The chunk starts point into the records and must go with them. Their absence also makes
        // the next append() call setPerChunk() with the new capacity.
        m_records.release();
        m_chunkStarts.release();
        m_leftInChunk = 0;
        m_records.setChunkCapacity(capacity);
    }
    qDebug().noquote() << "[bm_lines]"
                       << "Lines storage grow size" << sizeText(storageBytes);
}

template <class T> void BaseGeometryLines<T>::setPerChunk(int perChunk)
{
    // Granlund and Montgomery: with l = ceil(log2 d) and m = ceil(2^(31 + l) / d),
    // n / d == (n * m) >> (31 + l) for every n below 2^31.
    int l = 0;
    while ((qint64(1) << l) < perChunk)
        ++l;
    m_perChunk = perChunk;
    m_shift = 31 + l;
    // Adding perChunk - 1 rounds the quotient up. For 3 records a chunk, l is 2, the shift 33 and
    // the divisor 2863311531, so record 7 gives (7 * 2863311531) >> 33 = 2, the third chunk.
    m_divisor = ((quint64(1) << m_shift) + quint64(perChunk) - 1) / quint64(perChunk);
}

template <class T> qint64 BaseGeometryLines<T>::memUsage() const
{
    qint64 bytes = 8 * qint64(m_chunkStarts.capacity()) + 176;
    for (auto chunk = m_records.firstChunk(); chunk; chunk = chunk->next)
        bytes += qint64(chunk->capacity) * qint64(sizeof(T)) + 40;
    return bytes;
}

template <class T> void BaseGeometryLines<T>::dump() const
{
    qDebug().noquote() << "[bm_lines]"
                       << "BaseGeometryLines" << static_cast<const void *>(this) << ":";
    qDebug().noquote() << "[bm_lines]"
                       << "lines count" << count();
    qDebug().noquote() << "[bm_lines]"
                       << "memUsage" << sizeText(memUsage());
}

template <class T> void BaseGeometryLines<T>::reset()
{
    // The chunks are refilled in the same order: their starts are found again.
    m_records.reset();
    m_chunkStarts.clear();
    m_count = 0;
    // A leftover count would make append() skip noting the first chunk's start, and at() would
    // have nothing to index.
    m_leftInChunk = 0;
}

template <class T> void BaseGeometryLines<T>::clear()
{
    // The records move into a local that lives until the function returns: the container already
    // reads as empty when cleared() is sent, and the old chunks go only afterwards.
    chunk_storage<T> records;
    m_records.swap(records);
    m_chunkStarts.release();
    m_count = 0;
    m_leftInChunk = 0;
    Q_EMIT m_events->cleared();
}

// The events object stays behind, so listeners remain connected to the container and not to the
// contents that pass through it.
template <class T> void BaseGeometryLines<T>::swap(BaseGeometryLines &other) noexcept
{
    m_records.swap(other.m_records);
    m_chunkStarts.swap(other.m_chunkStarts);
    std::swap(m_count, other.m_count);
    std::swap(m_leftInChunk, other.m_leftInChunk);
    // The chunk size, divisor and shift belong to the chunk starts: at() would pick wrong chunks
    // if they did not travel together.
    std::swap(m_perChunk, other.m_perChunk);
    std::swap(m_divisor, other.m_divisor);
    std::swap(m_shift, other.m_shift);
}

template class BaseGeometryLines<Vector3D>;

void GeometryLines::append(const Vector3D &start, const Vector3D &end,
    const GeometryLineState &state, const Vector3D &startRotary, const Vector3D &endRotary)
{
    const int i = count();
    // The totals are taken before this piece adds its own values, so they cover just the earlier
    // blocks. Piece 130 is bit 2 of block 2 (130 & 63 and 130 >> 6).
    if ((i & 63) == 0)
        m_marks.append(Marks { 0, 0, m_starts.count(), m_states.count() });
    Marks &marks = m_marks.last();
    const quint64 bit = quint64(1) << (i & 63);
    // Compared bytewise: a NaN of a value not yet known is kept as it came.
    if (i == 0 || std::memcmp(&start, m_ends.at(i - 1), sizeof(Vector3D)) != 0) {
        marks.starts |= bit;
        m_starts.append(start);
    }
    // The last state kept is the state of the previous piece, however long ago it was stored.
    // Testing i == 0 first keeps last() off an empty array.
    if (i == 0 || std::memcmp(&state, &m_states.last(), sizeof(GeometryLineState)) != 0) {
        marks.states |= bit;
        m_states.append(state);
    }
    const bool sameRun = !m_rotaryRuns.isEmpty()
        && std::memcmp(&m_rotaryRuns.last().start, &startRotary, sizeof(Vector3D)) == 0
        && std::memcmp(&m_rotaryRuns.last().end, &endRotary, sizeof(Vector3D)) == 0;
    if (!sameRun)
        m_rotaryRuns.append(RotaryRun { i, startRotary, endRotary });
    // count() reads m_ends, so the piece is counted only once its marks, state and rotary run are
    // in place.
    m_ends.append(end);
}

// Runs are sorted by first piece, so the run wanted is the one before the first that starts after
// i: with runs at 0 and 10, piece 9 finds the first and piece 10 the second. Without any run the
// values are zero.
GeometryLines::RotaryRun GeometryLines::runOf(int i) const
{
    const auto after = std::upper_bound(m_rotaryRuns.begin(), m_rotaryRuns.end(), i,
        [](int piece, const RotaryRun &run) { return piece < run.first; });
    if (after == m_rotaryRuns.begin())
        return RotaryRun { 0, Vector3D(0, 0, 0), Vector3D(0, 0, 0) };
    return *(after - 1);
}

qint64 GeometryLines::memUsage() const
{
    return m_ends.memUsage() + qint64(m_marks.capacity()) * qint64(sizeof(Marks))
        + qint64(m_starts.capacity()) * qint64(sizeof(Vector3D))
        + qint64(m_states.capacity()) * qint64(sizeof(GeometryLineState))
        + qint64(m_rotaryRuns.capacity()) * qint64(sizeof(RotaryRun));
}

void GeometryLines::dump() const
{
    m_ends.dump();
    qDebug().noquote() << "[bm_lines]"
                       << "starts kept" << m_starts.count() << "states kept" << m_states.count();
}

void GeometryLines::reset()
{
    m_ends.reset();
    m_marks.clear();
    m_starts.clear();
    m_states.clear();
    m_rotaryRuns.clear();
}

void GeometryLines::clear()
{
    m_marks.release();
    m_starts.release();
    m_states.release();
    m_rotaryRuns.release();
    // The ends go last because their clear() sends the signal: a listener then finds the other
    // arrays empty too.
    m_ends.clear();
}

void GeometryLines::swap(GeometryLines &other) noexcept
{
    m_ends.swap(other.m_ends);
    m_marks.swap(other.m_marks);
    m_starts.swap(other.m_starts);
    m_states.swap(other.m_states);
    m_rotaryRuns.swap(other.m_rotaryRuns);
}

GeometryLineFlags::GeometryLineFlags()
    : m_events(std::make_unique<GeometryEvents>())
{ }

void GeometryLineFlags::build(int count)
{
    m_records.release();
    if (count <= 0)
        return;
    m_records.reserve(count);
    m_records.appendCopies(count, LineFlags());
}

qint64 GeometryLineFlags::memUsage() const
{
    return qint64(m_records.capacity()) * qint64(sizeof(LineFlags)) + 40;
}

void GeometryLineFlags::dump() const
{
    qDebug().noquote() << "[bm_lines]"
                       << "GeometryLineFlags" << static_cast<const void *>(this) << ":";
    qDebug().noquote() << "[bm_lines]"
                       << "lines count" << count();
    qDebug().noquote() << "[bm_lines]"
                       << "memUsage" << sizeText(memUsage());
}

void GeometryLineFlags::clear()
{
    m_records.release();
    Q_EMIT m_events->cleared();
}
