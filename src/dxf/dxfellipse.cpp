#include "dxfellipse.h"

#include "chordchain.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace dxf {

namespace {

constexpr double ellipseFullTurn = 2 * M_PI;
// Parameters CAD writes for a whole ellipse differ from 2 pi by rounding.
constexpr double fullTurnSlack = 1e-9;

} // namespace

DxfEllipse::DxfEllipse(QObject *parent, double arcTolerance)
    : DxfElement(Ellipse, parent)
    , m_arcTolerance(arcTolerance)
{ }

void DxfEllipse::read(const EntityInput &input)
{
    setLineNumber(input.line);
    const GroupMap &groups = input.groups;
    m_centre = { requiredNumber(10, groups), requiredNumber(20, groups) };
    m_majorAxis = { requiredNumber(11, groups), requiredNumber(21, groups) };
    m_ratio = requiredNumber(40, groups);
    m_startParameter = requiredNumber(41, groups);
    m_endParameter = requiredNumber(42, groups);
    m_mirrored = isMirrored(groups);
    setSegments(buildSegments(m_arcTolerance));
}

ElementList DxfEllipse::elements() { return { this }; }

SegmentChain DxfEllipse::buildSegments(double arcTolerance)
{
    requireTolerance(arcTolerance);
    const double major = std::hypot(m_majorAxis.x(), m_majorAxis.y());
    const double minor = major * m_ratio;
    for (const double semiAxis : { major, minor }) {
        if (!(semiAxis > 0) || semiAxis < arcTolerance / 2)
            refuse(tr("its semi-axes are %1 and %2; both must be above 0 and at least half "
                      "the arc tolerance")
                       .arg(major)
                       .arg(minor));
    }
    // One parameter step strays from the ellipse at most as much as the
    // same angle does on the circle of the longer semi-axis.
    const double step = chordStep(std::max(major, minor), arcTolerance);
    // The minor axis is the extrusion direction times the major axis.
    const QPointF minorAxis = m_ratio
        * (m_mirrored ? QPointF(m_majorAxis.y(), -m_majorAxis.x())
                      : QPointF(-m_majorAxis.y(), m_majorAxis.x()));
    const Conic ellipse { m_centre, m_majorAxis, minorAxis };

    double start = m_startParameter;
    if (start > m_endParameter)
        start -= ellipseFullTurn;
    double sweep = m_endParameter - start;
    if (sweep < 0)
        sweep = std::fmod(sweep, ellipseFullTurn) + ellipseFullTurn;
    // Parameters are angles: an arc that ends past a whole turn is cut once,
    // not round and round.
    if (sweep > ellipseFullTurn + fullTurnSlack) {
        sweep = std::fmod(sweep, ellipseFullTurn);
        if (sweep <= fullTurnSlack)
            sweep = ellipseFullTurn;
    }

    ChordPoints points;
    if (std::abs(sweep - ellipseFullTurn) <= fullTurnSlack) {
        requireChordCount(turnChordCount(step));
        appendTurn(points, ellipse, start, step);
    } else {
        const double chordCount = arcChordCount(sweep, step);
        requireChordCount(chordCount);
        appendArc(points, ellipse, start, sweep, int(chordCount));
    }
    return segmentsThrough(points);
}

} // namespace dxf
