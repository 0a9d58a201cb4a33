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
    return formatSize(int(std::min<qint64>(bytes, std::numeric_limits<int>::max())));
}

} // namespace

qint64 snapGrowBytes(qint64 bytes)
{
    qint64 choice = 16 * MiB;
    if (std::llabs(bytes - 32 * MiB) < std::llabs(bytes - choice))
        choice = 32 * MiB;
    if (std::llabs(bytes - 64 * MiB) < std::llabs(bytes - choice))
        choice = 64 * MiB;
    return choice;
}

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
    : m_index(defaultIndexStep)
    , m_events(std::make_unique<GeometryEvents>())
{ }

template <class T> void BaseGeometryLines<T>::setGrowSizes(int programLineCount)
{
    const qint64 n = programLineCount / 6;
    const qint64 indexBytes = snapGrowBytes(n * qint64(sizeof(T *)));
    const qint64 storageBytes = snapGrowBytes(n * qint64(sizeof(T)));
    m_index.setGrowStep(int(indexBytes / qint64(sizeof(T *))));
    m_records.setChunkCapacity(int(storageBytes / qint64(sizeof(T))));
    qDebug().noquote() << "[bm_lines]"
                       << "Lines index grow size" << sizeText(indexBytes);
    qDebug().noquote() << "[bm_lines]"
                       << "Lines storage grow size" << sizeText(storageBytes);
}

template <class T> qint64 BaseGeometryLines<T>::memUsage() const
{
    qint64 bytes = 8 * qint64(m_index.capacity()) + 176;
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
    m_index.clear();
    m_records.reset();
}

template <class T> void BaseGeometryLines<T>::clear()
{
    sequential_storage<T *> index(defaultIndexStep);
    chunk_storage<T> records;
    m_index.swap(index);
    m_records.swap(records);
    Q_EMIT m_events->cleared();
}

template <class T> void BaseGeometryLines<T>::swap(BaseGeometryLines &other) noexcept
{
    m_index.swap(other.m_index);
    m_records.swap(other.m_records);
}

template class BaseGeometryLines<LineSegment>;

LineSegment *GeometryLines::append(
    const LineSegment &piece, const Vector3D &startRotary, const Vector3D &endRotary)
{
    // Compared bytewise: values not addressed are NaN, and a run of them is
    // still one run.
    const bool sameRun = !m_rotaryRuns.isEmpty()
        && std::memcmp(&m_rotaryRuns.last().start, &startRotary, sizeof(Vector3D)) == 0
        && std::memcmp(&m_rotaryRuns.last().end, &endRotary, sizeof(Vector3D)) == 0;
    if (!sameRun)
        m_rotaryRuns.append(RotaryRun { count(), startRotary, endRotary });
    return BaseGeometryLines<LineSegment>::append(piece);
}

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
    return BaseGeometryLines<LineSegment>::memUsage()
        + qint64(m_rotaryRuns.capacity()) * qint64(sizeof(RotaryRun));
}

void GeometryLines::reset()
{
    BaseGeometryLines<LineSegment>::reset();
    m_rotaryRuns.clear();
}

void GeometryLines::clear()
{
    m_rotaryRuns.release();
    BaseGeometryLines<LineSegment>::clear();
}

void GeometryLines::swap(GeometryLines &other) noexcept
{
    BaseGeometryLines<LineSegment>::swap(other);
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
