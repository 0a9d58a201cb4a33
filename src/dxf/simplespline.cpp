/*
 * Cuts a Bezier piece into chords by recursive halving. appendChordPoints stores the tolerance
 * that the flatness tests read, then appendHalves splits the control polygon until each part
 * passes or the depth limit is met. Unweighted parts take the subclass's own test, rational ones a
 * hull test. Each flat part adds only its end point, in curve order.
 */
#include "simplespline.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace dxf {

namespace {

// Caps a piece at 2^16 = 65536 chords.
constexpr int maxHalvings = 16;

// Averages the homogeneous values, weight included; averaging x / w instead would leave the
// rational curve.
WeightedPoint midpoint(const WeightedPoint &a, const WeightedPoint &b)
{
    return { (a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.w + b.w) * 0.5 };
}

double distance(const QPointF &a, const QPointF &b) { return QLineF(a, b).length(); }

double distanceToSegment(const QPointF &point, const QPointF &from, const QPointF &to)
{
    const QPointF along = to - from;
    const double lengthSquared = QPointF::dotProduct(along, along);
    // Clamped to the segment's ends: (5, 0) against (0, 0) to (4, 0) gives 1.25, cut to 1, so the
    // distance is 1. Coinciding ends measure from that one point.
    const double t = lengthSquared > 0
        ? std::clamp(QPointF::dotProduct(point - from, along) / lengthSquared, 0.0, 1.0)
        : 0.0;
    return distance(point, from + along * t);
}

} // namespace

WeightedPoint WeightedPoint::weighted(const QPointF &point, double weight)
{
    return { point.x() * weight, point.y() * weight, weight };
}

SimpleSpline::SimpleSpline(const QVector<WeightedPoint> &controlPoints)
    : m_controlPoints(controlPoints)
{ }

SimpleSpline::~SimpleSpline() = default;

SegmentChain SimpleSpline::lines(double tolerance)
{
    ChordPoints points { m_controlPoints.first().point() };
    appendChordPoints(points, tolerance);
    SegmentChain chain = segmentsThrough(points);
    chain.lowerCorner = points.first();
    for (const QPointF &point : qAsConst(points))
        chain.lowerCorner = DxfElement::minPoint(chain.lowerCorner, point);
    return chain;
}

bool SimpleSpline::appendChordPoints(ChordPoints &points, double tolerance)
{
    m_tolerance = tolerance;
    return appendHalves(m_controlPoints, 0, points);
}

bool SimpleSpline::isFlatPart(const QVector<WeightedPoint> &part) const
{
    QVector<QPointF> points;
    points.reserve(part.size());
    bool unweighted = true;
    for (const WeightedPoint &point : part) {
        points.append(point.point());
        unweighted = unweighted && point.w == part.first().w;
    }
    // Equal weights cancel in x / w, which leaves a polynomial curve.
    if (unweighted)
        return isFlat(points);
    // A rational part lies within the hull of its control points, so it is
    // as close to its chord as they are.
    return std::all_of(points.cbegin() + 1, points.cend() - 1, [&](const QPointF &point) {
        return distanceToSegment(point, points.first(), points.last()) <= m_tolerance;
    });
}

bool SimpleSpline::appendHalves(
    const QVector<WeightedPoint> &part, int depth, ChordPoints &points) const
{
    if (isFlatPart(part)) {
        points.append(part.last().point());
        return true;
    }
    if (depth == maxHalvings)
        return false;
    // de Casteljau at the middle: the first of every row of midpoints
    // begins the first half, the last ends the second.
    // Sized once: this runs for every chord of a spline.
    QVector<WeightedPoint> row = part;
    QVector<WeightedPoint> first;
    QVector<WeightedPoint> second;
    first.reserve(part.size());
    second.reserve(part.size());
    first.append(row.first());
    second.append(row.last());
    while (row.size() > 1) {
        for (int i = 0; i + 1 < row.size(); ++i)
            row[i] = midpoint(row[i], row[i + 1]);
        row.removeLast();
        first.append(row.first());
        second.append(row.last());
    }
    // Gathered from the end towards the middle: x values 0, 2, 4 give first 0, 1, 2 and second 4,
    // 3, 2, so second is reversed to run on from first.
    std::reverse(second.begin(), second.end());
    // The first half goes first to keep curve order; a failure there skips the second and leaves
    // the points added so far.
    return appendHalves(first, depth + 1, points) && appendHalves(second, depth + 1, points);
}

SquareSimpleSpline::SquareSimpleSpline(const QPointF &p0, const QPointF &p1, const QPointF &p2)
    : SquareSimpleSpline(QVector<WeightedPoint> { WeightedPoint::weighted(p0, 1),
        WeightedPoint::weighted(p1, 1), WeightedPoint::weighted(p2, 1) })
{ }

SquareSimpleSpline::SquareSimpleSpline(const QVector<WeightedPoint> &controlPoints)
    : SimpleSpline(controlPoints)
{ }

bool SquareSimpleSpline::isFlat(const QVector<QPointF> &points) const
{
    // The curve strays from its chord by at most half this distance: for (0, 0), (2, 2), (4, 0) it
    // is 2, and the curve's middle (2, 1) lies 1 off.
    return distance(points[1], (points[0] + points[2]) * 0.5) <= m_tolerance;
}

CubicSimpleSpline::CubicSimpleSpline(
    const QPointF &p0, const QPointF &p1, const QPointF &p2, const QPointF &p3)
    : CubicSimpleSpline(
        QVector<WeightedPoint> { WeightedPoint::weighted(p0, 1), WeightedPoint::weighted(p1, 1),
            WeightedPoint::weighted(p2, 1), WeightedPoint::weighted(p3, 1) })
{ }

CubicSimpleSpline::CubicSimpleSpline(const QVector<WeightedPoint> &controlPoints)
    : SimpleSpline(controlPoints)
{ }

bool CubicSimpleSpline::isFlat(const QVector<QPointF> &points) const
{
    // With P1 and P2 exactly at the thirds the curve is its chord; otherwise it strays by at most
    // three quarters of the larger distance.
    const QPointF third = (points[3] - points[0]) / 3;
    return distance(points[1], points[0] + third) <= m_tolerance
        && distance(points[2], points[3] - third) <= m_tolerance;
}

} // namespace dxf
