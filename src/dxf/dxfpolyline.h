#pragma once

#include "dxfelement.h"

#include <QVector>

namespace dxf {

// The LWPOLYLINE entity: its vertices joined in file order, straight where a
// vertex has no bulge and by an arc cut into chords within the arc tolerance
// where it has one.
class DxfPolyline : public DxfElement
{
    Q_OBJECT

public:
    DxfPolyline(QObject *parent, double arcTolerance);

    // The count (90) decides how many of the input's vertices are used; it
    // is refused when missing or larger than the vertices given. Bit 0 of
    // the flags (70) closes the polyline.
    void read(const EntityInput &input) override;
    ElementList elements() override;
    SegmentChain buildSegments(double arcTolerance) override;

private:
    struct Stretch;
    QVector<Stretch> stretches() const;

    const double m_arcTolerance;
    QVector<PolylineVertex> m_vertices;
    bool m_closed = false;
};

} // namespace dxf
