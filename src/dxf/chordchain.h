#pragma once

#include "dxfelement.h"

#include <QPointF>

namespace dxf {

// The segments through the points, which the chain takes over; the lower
// corner is the minimum of (0, 0) and every point. Fewer than two points
// give no segment.
SegmentChain segmentsThrough(ChordPoints points);

// The angle that one chord of an arc of the radius may span so that it
// strays from the arc by the tolerance at most: 2 acos(1 - tolerance /
// radius). Not a number for a radius below half the tolerance.
double chordStep(double radius, double tolerance);

// centre + major cos t + minor sin t: a circle or an ellipse, turned and
// mirrored as its half axes say.
struct Conic
{
    QPointF centre;
    QPointF major;
    QPointF minor;

    QPointF at(double t) const;
};

// Chords of a whole turn in steps of the step (which must be above 0).
double turnChordCount(double step);
// Appends a whole turn from the start: the parameter grows by repeated
// addition of the step while it is below start + 2 pi - step, and the chain
// closes back on its first point, so the closing chord is never longer
// than a step.
void appendTurn(ChordPoints &points, const Conic &conic, double start, double step);

// Chords of an arc of the sweep (either sign) in steps of at most the step.
double arcChordCount(double sweep, double step);
// Appends the arc from start to start + sweep in chordCount equal steps,
// ending on start + sweep itself; the start point only when the chain is
// still empty.
void appendArc(ChordPoints &points, const Conic &conic, double start, double sweep, int chordCount);

} // namespace dxf
