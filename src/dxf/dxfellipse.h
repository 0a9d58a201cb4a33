#pragma once

#include "dxfelement.h"

#include <QPointF>

namespace dxf {

// The ELLIPSE entity, turned along its major axis and cut into chords within
// the arc tolerance: a whole ellipse as a closed chain, an elliptical arc
// as an open one that ends on its end parameter.
class DxfEllipse : public DxfElement
{
    Q_OBJECT

public:
    DxfEllipse(QObject *parent, double arcTolerance);

    // Centre (10, 20), major-axis end relative to it (11, 21), ratio (40)
    // and the parameters (41, 42, radians) are all required.
    void read(const EntityInput &input) override;
    ElementList elements() override;
    SegmentChain buildSegments(double arcTolerance) override;

private:
    const double m_arcTolerance;
    QPointF m_centre;
    QPointF m_majorAxis;
    double m_ratio = 0;
    double m_startParameter = 0;
    double m_endParameter = 0;
    bool m_mirrored = false;
};

} // namespace dxf
