#pragma once

#include "dxfelement.h"

namespace dxf {

// The LINE entity: its one chord is the line itself. Only X and Y are read:
// a drawing lies in its XY plane.
class DxfLine : public DxfElement
{
    Q_OBJECT

public:
    explicit DxfLine(QObject *parent = nullptr);

    // The ends as the segment has them now, shifted and scaled; (0, 0) until
    // the line has been read.
    QPointF start() const;
    QPointF end() const;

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
