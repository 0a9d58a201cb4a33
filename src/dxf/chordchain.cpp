/*
 * Turns circles, ellipses and arcs into points on chords, and point chains into segments. A caller
 * gets a step from chordStep, counts the chords, checks that the count fits an int, and only then
 * appends the points and passes them to segmentsThrough.
 */
#include "chordchain.h"

#include <QtMath>

#include <cmath>
#include <utility>

namespace dxf {

namespace {

constexpr double fullTurn = 2 * M_PI;

} // namespace

SegmentChain segmentsThrough(ChordPoints points)
{
    SegmentChain chain;
    if (points.size() < 2)
        return chain;
    // Must run before the points are moved away below.
    for (const QPointF &point : qAsConst(points))
        chain.lowerCorner = DxfElement::minPoint(chain.lowerCorner, point);
    chain.segments = SegmentList(std::move(points));
    return chain;
}

// Radius 10 and tolerance 0.1 give 2 acos(0.99), about 0.283 radians, so a whole turn takes 23
// chords.
double chordStep(double radius, double tolerance) { return 2 * std::acos(1 - tolerance / radius); }

QPointF Conic::at(double t) const
{
    const double cosine = std::cos(t);
    const double sine = std::sin(t);
    return centre + major * cosine + minor * sine;
}

double turnChordCount(double step) { return std::ceil(fullTurn / step); }

void appendTurn(ChordPoints &points, const Conic &conic, double start, double step)
{
    const QPointF first = conic.at(start);
    // With 22.2 steps to a turn, the loop stops after step 22 and the closing chord spans the
    // remaining 0.2.
    const double end = start + fullTurn - step;
    // The count bounds the loop should rounding keep the angle below the end.
    const int maxSteps = int(turnChordCount(step));
    points.reserve(points.size() + maxSteps + 2);
    points.append(first);
    double angle = start;
    for (int i = 0; angle < end && i < maxSteps; ++i) {
        angle += step;
        points.append(conic.at(angle));
    }
    points.append(first);
}

double arcChordCount(double sweep, double step) { return std::ceil(std::abs(sweep) / step); }

void appendArc(ChordPoints &points, const Conic &conic, double start, double sweep, int chordCount)
{
    points.reserve(points.size() + chordCount + 1);
    if (points.isEmpty())
        points.append(conic.at(start));
    // Each angle is computed from the start, so rounding does not build up along the arc.
    for (int i = 1; i < chordCount; ++i)
        points.append(conic.at(start + sweep * i / chordCount));
    if (chordCount > 0)
        points.append(conic.at(start + sweep));
}

} // namespace dxf
