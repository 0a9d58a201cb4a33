#pragma once

#include "dxfelement.h"

namespace dxf {

// The LINE entity, and the straight segment into which every other entity
// is cut. Only X and Y are read: a drawing lies in its XY plane.
class DxfLine : public DxfElement
{
    Q_OBJECT

public:
    explicit DxfLine(QObject *parent = nullptr);
    // A segment of a curve: never read, so its own segment list stays empty.
    DxfLine(QObject *parent, double x1, double y1, double x2, double y2);

    QPointF start() const { return m_start; }
    QPointF end() const { return m_end; }
    // Subtracts (dx, dy) from both points.
    void moveOrigin(double dx, double dy);
    // Multiplies both points by the factor.
    void scalePoints(double factor);

    // Start from the codes 10 and 20, end from 11 and 21; a missing code or
    // one that holds no finite number is refused.
    void read(const EntityInput &input) override;
    ElementList elements() override;
    // The line itself; it needs no tolerance.
    SegmentChain buildSegments(double arcTolerance) override;

private:
    QPointF m_start;
    QPointF m_end;
};

} // namespace dxf
