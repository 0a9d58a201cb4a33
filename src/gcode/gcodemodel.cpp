/*
 * Keeps the result of reading a program: its straight pieces, their bounds and flags, and a table
 * that leads from a program line to its pieces. Arrays handed to the setters are moved in, and the
 * caller gets an empty storage back. The shortest length and the raster size are worked out on
 * first request and then cached, so pieces and bounds must be complete before either is asked for.
 * GCodeModel owns one geometry, which may be the lathe kind that turns piece ends about its axis.
 */
#include "gcodemodel.h"

#include "vector3dmath.h"

#include "util/textformat.h"

#include <QDebug>
#include <QSize>

#include <cmath>
#include <limits>

namespace {

QString modelSizeText(qint64 bytes)
{
    // The formatter is given an int, so a larger size is clamped to the greatest int instead of
    // wrapping round.
    return formatSize(int(std::min<qint64>(bytes, std::numeric_limits<int>::max())));
}

template <class T>
void takeOver(sequential_storage<T> &target, sequential_storage<T> &source, int step)
{
    target = std::move(source);
    source = sequential_storage<T>(step);
}

} // namespace

void GeometryInfo::dump() const
{
    qDebug().noquote() << "[model_info]"
                       << "GeometryInfo" << static_cast<const void *>(this) << ":";
    qDebug().noquote() << "[model_info]"
                       << "lower bounds" << m_bounds.lower();
    qDebug().noquote() << "[model_info]"
                       << "upper bounds" << m_bounds.upper();
    QStringList usage;
    for (const quint8 used : m_axisUsage)
        usage << (used ? QStringLiteral("1") : QStringLiteral("0"));
    qDebug().noquote() << "[model_info]"
                       << "axisUsage" << usage.join(QStringLiteral(", "));
    qDebug().noquote() << "[model_info]"
                       << "memUsage" << modelSizeText(memUsage());
}

GCodeGeometry::GCodeGeometry() = default;

GCodeGeometry::~GCodeGeometry() = default;

double GCodeGeometry::minLineLength()
{
    if (m_minLineLengthCached)
        return m_minLineLength;
    // NaN means nothing found yet: the first positive length is taken without a comparison, and
    // NaN remains if no piece qualifies.
    double shortest = std::numeric_limits<double>::quiet_NaN();
    GeometryLines::Reader lines(m_lines);
    for (int i = 0; i < m_lines.count(); ++i) {
        lines.moveTo(i);
        const double length = v3::distance(lines.end(), lines.start());
        if (std::isnan(length) || !(length > 0))
            continue;
        if (std::isnan(shortest) || length < shortest)
            shortest = length;
    }
    m_minLineLength = shortest;
    m_minLineLengthCached = true;
    return shortest;
}

QSize GCodeGeometry::imageSize()
{
    if (m_imageSizeCached)
        return m_imageSize;
    const double m = minLineLength();
    const Vector3D d = m_info.bounds().size();
    double width = 1;
    double height = 1;
    // Without a measurable piece (an empty program) the raster is one cell.
    if (std::isfinite(m) && m > 0) {
        // The added 1 counts the cell at the far edge: an extent of 10 with a shortest piece of
        // 0.5 gives 21 cells.
        width = std::isfinite(d[0]) ? std::trunc(d[0] / m + 1) : 1;
        height = std::isfinite(d[1]) ? std::trunc(d[1] / m + 1) : 1;
    }
    // Tiny pieces over a large extent would ask for an astronomic raster.
    const double longer = std::max(width, height);
    if (longer > MaxImageSide) {
        // One factor serves both sides, so 8192 by 100 becomes 4096 by 50. The lower limit of 1
        // keeps a very thin side from vanishing.
        const double factor = MaxImageSide / longer;
        width = std::max(1.0, std::trunc(width * factor));
        height = std::max(1.0, std::trunc(height * factor));
    }
    m_imageSize = QSize(int(width), int(height));
    m_imageSizeCached = true;
    return m_imageSize;
}

qint64 GCodeGeometry::memUsage() const { return m_lineFlags.memUsage() + m_lines.memUsage() + 32; }

void GCodeGeometry::dump() const
{
    qDebug().noquote() << "[model_data]"
                       << "GCodeGeometry" << this << ":";
    m_info.dump();
    m_lines.dump();
    m_lineFlags.dump();
    qDebug().noquote() << "[model_data]"
                       << "memUsage" << modelSizeText(memUsage());
}

LatheGeometry::LatheGeometry() = default;

void LatheGeometry::setTurnAngles(sequential_storage<float> &angles)
{
    takeOver(m_turnAngles, angles, ArrayGrowStep);
}

void LatheGeometry::setPieceFactors(sequential_storage<float> &factors)
{
    takeOver(m_pieceFactors, factors, ArrayGrowStep);
}

// Entry i holds the angle after piece i, so the angle before it is the previous entry, or 0 for
// the first piece. With angles 90 and 270, piece 1 gives (90, 270). The index is not checked here.
std::pair<float, float> LatheGeometry::angleRange(int i) const
{
    return { i == 0 ? 0.0f : m_turnAngles[i - 1], m_turnAngles[i] };
}

LineSegment LatheGeometry::rotatedSegment(int i) const
{
    const auto rotated = [this](const Vector3D &p, float degrees) {
        const float angle = degrees * 0.017453292f;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        const Vector3D &k = m_axis;
        // Rodrigues: p cos + (k x p) sin + k (k . p)(1 - cos).
        const Vector3D cross(
            k[1] * p[2] - k[2] * p[1], k[2] * p[0] - k[0] * p[2], k[0] * p[1] - k[1] * p[0]);
        return v3::add(v3::add(v3::scaled(p, c), v3::scaled(cross, s)),
            v3::scaled(k, v3::dot(k, p) * (1 - c)));
    };
    // The start is turned by the angle before the piece and the end by the angle after it, so
    // pieces that meet in the program still meet once turned.
    const auto [from, to] = angleRange(i);
    return LineSegment(rotated(lines().start(i), from), rotated(lines().end(i), to));
}

qint64 LatheGeometry::memUsage() const
{
    return GCodeGeometry::memUsage() + 4 * qint64(m_turnAngles.capacity()) + 32
        + 4 * qint64(m_pieceFactors.capacity()) + 32;
}

GCodeModel::GCodeModel()
    : m_geometry(new GCodeGeometry)
{ }

GCodeModel::~GCodeModel() { delete m_geometry; }

void GCodeModel::setGeometry(GCodeGeometry *geometry)
{
    // Without this test, setting the geometry already held would delete it and keep a dangling
    // pointer.
    if (geometry == m_geometry)
        return;
    delete m_geometry;
    m_geometry = geometry;
}

void GCodeModel::setStop(int line, const QString &reason)
{
    m_stoppedAtLine = line;
    m_stopReason = reason;
}

void GCodeModel::setLineIndex(sequential_storage<qint32> &index)
{
    takeOver(m_lineIndex, index, LineIndexGrowStep);
}

void GCodeModel::setSubprograms(sequential_storage<SubprogramEntry> &subprograms)
{
    takeOver(m_subprograms, subprograms, SubprogramsGrowStep);
}

GCodeModel::Range GCodeModel::lineGeometryRange(int line) const
{
    if (line < 0 || line >= m_lineIndex.count())
        return { false, 0, 0 };
    const int last = m_lineIndex[line];
    if (last == -1)
        return { false, 0, 0 };
    if (line == 0)
        return { true, 0, last };
    const int before = m_lineIndex[line - 1];
    if (last == before)
        return { false, 0, 0 };
    return { true, before + 1, last };
}

// For a line that made no piece this is the last piece of an earlier line; -1 means none so far or
// a line out of range.
int GCodeModel::lastGeometryIndexOfLine(int line) const
{
    return line < 0 || line >= m_lineIndex.count() ? -1 : m_lineIndex[line];
}

// The first entry with the number wins. Check the flag first: the entry returned with false is
// only a filler.
std::pair<bool, SubprogramEntry> GCodeModel::findSubprogram(int number) const
{
    for (const SubprogramEntry &entry : m_subprograms) {
        if (entry.number == number)
            return { true, entry };
    }
    return { false, SubprogramEntry { 0, 0, -1 } };
}

qint64 GCodeModel::memUsage() const
{
    return m_geometry->memUsage() + 4 * qint64(m_lineIndex.capacity()) + 32;
}

void GCodeModel::dump() const
{
    qDebug().noquote() << "[gcode_model]"
                       << "GCodeModel" << this << ":";
    m_geometry->dump();
    qDebug().noquote() << "[gcode_model]"
                       << "memUsage" << modelSizeText(memUsage());
}
