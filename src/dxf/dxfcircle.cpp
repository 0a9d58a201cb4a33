#include "dxfcircle.h"

#include "chordchain.h"

#include <QtMath>

#include <cmath>

namespace dxf {

namespace {

constexpr double circleRadiansPerDegree = M_PI / 180;

// A file that gives -1 itself is read like one that leaves the angle out.
double angleOrDefault(double angle, double missing) { return angle == -1 ? missing : angle; }

} // namespace

DxfCircle::DxfCircle(Type type, QObject *parent, double arcTolerance)
    : DxfElement(type, parent)
    , m_arcTolerance(arcTolerance)
{ }

void DxfCircle::read(const EntityInput &input)
{
    setLineNumber(input.line);
    const GroupMap &groups = input.groups;
    m_centreX = requiredNumber(10, groups);
    m_centreY = requiredNumber(20, groups);
    m_radius = requiredNumber(40, groups);
    m_startAngle = angleOrDefault(optionalNumber(50, groups, 0), 0);
    m_endAngle = angleOrDefault(optionalNumber(51, groups, 360), 360);
    m_mirrored = isMirrored(groups);
    setSegments(buildSegments(m_arcTolerance));
}

ElementList DxfCircle::elements() { return { this }; }

SegmentChain DxfCircle::buildSegments(double arcTolerance)
{
    requireTolerance(arcTolerance);
    if (!(m_radius > 0) || m_radius < arcTolerance / 2)
        refuse(tr("the radius is %1; it must be above 0 and at least half the arc tolerance")
                   .arg(m_radius));
    const double step = chordStep(m_radius, arcTolerance);
    // Seen from the other side the object's X axis points the other way.
    const double mirror = m_mirrored ? -1 : 1;
    const Conic circle { { mirror * m_centreX, m_centreY }, { mirror * m_radius, 0 },
        { 0, m_radius } };

    ChordPoints points;
    if (type() == Circle) {
        requireChordCount(turnChordCount(step));
        appendTurn(points, circle, std::fmod(m_startAngle, 360) * circleRadiansPerDegree, step);
    } else {
        double sweep = m_endAngle - m_startAngle;
        if (sweep < 0)
            sweep = std::fmod(sweep, 360) + 360;
        // Angles are directions: an arc that ends past a whole turn is cut
        // once, not round and round.
        if (sweep > 360) {
            sweep = std::fmod(sweep, 360);
            if (sweep == 0)
                sweep = 360;
        }
        sweep *= circleRadiansPerDegree;
        const double chordCount = arcChordCount(sweep, step);
        requireChordCount(chordCount);
        appendArc(points, circle, m_startAngle * circleRadiansPerDegree, sweep, int(chordCount));
    }
    return segmentsThrough(points);
}

} // namespace dxf
