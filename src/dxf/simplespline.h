#pragma once

#include "chordchain.h"

#include <QPointF>
#include <QVector>

namespace dxf {

// A control point of a rational curve in homogeneous form: (x w, y w, w).
struct WeightedPoint
{
    double x;
    double y;
    double w;

    static WeightedPoint weighted(const QPointF &point, double weight);
    QPointF point() const { return { x / w, y / w }; }
};

// One Bezier piece of a spline, cut into chords by halving it until every
// part is flat within the tolerance.
class SimpleSpline
{
public:
    virtual ~SimpleSpline();

    // The chords of the piece and the minimum of their ends.
    SegmentChain lines(double tolerance);
    // Appends the ends of the piece's chords after its first point. False
    // when a part is still not flat after 16 halvings, which only numbers
    // far beyond any drawing's (or a tolerance of 0 or less) bring about.
    bool appendChordPoints(ChordPoints &points, double tolerance);

protected:
    explicit SimpleSpline(const QVector<WeightedPoint> &controlPoints);

    // The flatness test of an unweighted piece.
    virtual bool isFlat(const QVector<QPointF> &points) const = 0;

    double m_tolerance = 0;

private:
    bool isFlatPart(const QVector<WeightedPoint> &part) const;
    bool appendHalves(const QVector<WeightedPoint> &part, int depth, ChordPoints &points) const;

    QVector<WeightedPoint> m_controlPoints;
};

// A quadratic piece: flat when P1 lies within the tolerance of the midpoint
// of P0 and P2.
class SquareSimpleSpline : public SimpleSpline
{
public:
    SquareSimpleSpline(const QPointF &p0, const QPointF &p1, const QPointF &p2);
    explicit SquareSimpleSpline(const QVector<WeightedPoint> &controlPoints);

protected:
    bool isFlat(const QVector<QPointF> &points) const override;
};

// A cubic piece: flat when P1 and P2 lie within the tolerance of the points
// a third of the way along from either end.
class CubicSimpleSpline : public SimpleSpline
{
public:
    CubicSimpleSpline(const QPointF &p0, const QPointF &p1, const QPointF &p2, const QPointF &p3);
    explicit CubicSimpleSpline(const QVector<WeightedPoint> &controlPoints);

protected:
    bool isFlat(const QVector<QPointF> &points) const override;
};

} // namespace dxf
