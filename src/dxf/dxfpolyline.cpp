#include "dxfpolyline.h"

#include "chordchain.h"

#include <cmath>

namespace dxf {

namespace {

constexpr int closedFlag = 1;

} // namespace

// From one vertex to the next. A bulge b joins them by an arc of the
// included angle 4 atan b, counter-clockwise for b above 0.
struct DxfPolyline::Stretch
{
    QPointF from;
    QPointF to;
    double bulge;

    bool isStraight(double arcTolerance) const
    {
        // An arc whose height over its chord is within the tolerance is
        // cut as that chord.
        return std::abs(bulge) * chordLength() / 2 <= arcTolerance;
    }
    double chordLength() const { return std::hypot(to.x() - from.x(), to.y() - from.y()); }
    double sweep() const { return 4 * std::atan(bulge); }
    double radius() const { return chordLength() / (2 * std::sin(std::abs(sweep()) / 2)); }

    double chordCount(double arcTolerance) const
    {
        return isStraight(arcTolerance) ? 1
                                        : arcChordCount(sweep(), chordStep(radius(), arcTolerance));
    }

    void appendTo(ChordPoints &points, double arcTolerance) const
    {
        if (isStraight(arcTolerance)) {
            points.append(to);
            return;
        }
        const QPointF middle = (from + to) / 2;
        const QPointF leftNormal = QPointF(from.y() - to.y(), to.x() - from.x()) / chordLength();
        const QPointF centre
            = middle + leftNormal * (chordLength() / 2 * (1 - bulge * bulge) / (2 * bulge));
        const double r = radius();
        const Conic circle { centre, { r, 0 }, { 0, r } };
        const double start = std::atan2(from.y() - centre.y(), from.x() - centre.x());
        appendArc(points, circle, start, sweep(), int(chordCount(arcTolerance)));
        // The next stretch starts on the vertex itself, not near it.
        points.last() = to;
    }
};

DxfPolyline::DxfPolyline(QObject *parent, double arcTolerance)
    : DxfElement(Polyline, parent)
    , m_arcTolerance(arcTolerance)
{ }

void DxfPolyline::read(const EntityInput &input)
{
    setLineNumber(input.line);
    const GroupMap &groups = input.groups;
    if (!groups.contains(90))
        refuse(tr("the vertex count (group code 90) is missing"));
    const int count = intValue(90, groups);
    if (count < 0 || count > input.vertices.size())
        refuse(tr("it counts %1 vertices but holds %2").arg(count).arg(input.vertices.size()));
    const bool mirrored = isMirrored(groups);
    m_vertices = input.vertices.mid(0, count);
    for (int i = 0; i < m_vertices.size(); ++i) {
        PolylineVertex &vertex = m_vertices[i];
        requireFinite(vertex.point.x(), tr("the X of vertex %1").arg(i + 1));
        requireFinite(vertex.point.y(), tr("the Y of vertex %1").arg(i + 1));
        requireFinite(vertex.bulge, tr("the bulge of vertex %1").arg(i + 1));
        // Seen from the other side X points the other way and arcs turn
        // the other way.
        if (mirrored) {
            vertex.point.setX(-vertex.point.x());
            vertex.bulge = -vertex.bulge;
        }
    }
    // Other bits, such as 128 (linetype generation), do not close it.
    m_closed = groups.contains(70) && (intValue(70, groups) & closedFlag);
    setSegments(buildSegments(m_arcTolerance));
}

ElementList DxfPolyline::elements() { return { this }; }

QVector<DxfPolyline::Stretch> DxfPolyline::stretches() const
{
    QVector<Stretch> stretches;
    for (int i = 1; i < m_vertices.size(); ++i)
        stretches.append({ m_vertices[i - 1].point, m_vertices[i].point, m_vertices[i - 1].bulge });
    if (m_closed && !m_vertices.isEmpty())
        stretches.append(
            { m_vertices.last().point, m_vertices.first().point, m_vertices.last().bulge });
    return stretches;
}

SegmentChain DxfPolyline::buildSegments(double arcTolerance)
{
    const QVector<Stretch> all = stretches();
    double chordCount = 0;
    for (const Stretch &stretch : all) {
        if (stretch.bulge != 0)
            requireTolerance(arcTolerance);
        chordCount += stretch.chordCount(arcTolerance);
    }
    requireChordCount(chordCount);

    ChordPoints points;
    if (all.isEmpty())
        return segmentsThrough(points);
    points.reserve(int(chordCount) + 1);
    points.append(all.first().from);
    for (const Stretch &stretch : all)
        stretch.appendTo(points, arcTolerance);
    return segmentsThrough(points);
}

} // namespace dxf
