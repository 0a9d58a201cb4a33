#pragma once

#include "dxfelement.h"

#include <QPointF>
#include <QVector>

namespace dxf {

struct WeightedPoint;

// The SPLINE entity, cut into Bezier pieces that are halved into chords
// within the arc tolerance. With a knot vector the pieces are those of the
// rational B-spline of degree 1 to 3; without one, the control polygon
// alone makes quadratic (degree 2) or cubic (degree 3) pieces.
class DxfSpline : public DxfElement
{
    Q_OBJECT

public:
    DxfSpline(QObject *parent, double arcTolerance);

    // The degree (71), the count (73) of the input's control points, its
    // knots and weights. A spline nothing can cut is refused: one given by
    // fit points only, of another degree, with too few control points, or
    // with knots or weights that do not fit them.
    void read(const EntityInput &input) override;
    ElementList elements() override;
    SegmentChain buildSegments(double arcTolerance) override;

private:
    using Piece = QVector<WeightedPoint>;
    QVector<Piece> polygonPieces() const;
    QVector<Piece> knotPieces() const;
    WeightedPoint blossom(int span, const QVector<double> &arguments) const;
    void checkKnots() const;

    const double m_arcTolerance;
    int m_degree = 0;
    QVector<QPointF> m_controlPoints;
    QVector<double> m_knots;
    QVector<double> m_weights;
};

} // namespace dxf
