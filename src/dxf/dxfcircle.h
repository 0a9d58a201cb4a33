#pragma once

#include "dxfelement.h"

namespace dxf {

// The CIRCLE and ARC entities, told apart by the element type, cut into
// chords within the arc tolerance. Arcs run counter-clockwise from the start
// to the end angle as seen from their extrusion side.
class DxfCircle : public DxfElement
{
    Q_OBJECT

public:
    // type is Circle or Arc.
    DxfCircle(Type type, QObject *parent, double arcTolerance);

    // Centre (10, 20) and radius (40) are required; the angles (50, 51, in
    // degrees) default to 0 and 360, and so does an angle of exactly -1.
    void read(const EntityInput &input) override;
    ElementList elements() override;
    // A CIRCLE makes one whole turn from its start angle and closes; an ARC
    // ends exactly on its end angle.
    SegmentChain buildSegments(double arcTolerance) override;

private:
    const double m_arcTolerance;
    double m_centreX = 0;
    double m_centreY = 0;
    double m_radius = 0;
    double m_startAngle = 0;
    double m_endAngle = 0;
    bool m_mirrored = false;
};

} // namespace dxf
