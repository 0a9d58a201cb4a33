#include "dxfline.h"

namespace dxf {

DxfLine::DxfLine(QObject *parent)
    : DxfElement(Line, parent)
{ }

DxfLine::DxfLine(QObject *parent, double x1, double y1, double x2, double y2)
    : DxfElement(Line, parent)
    , m_start(x1, y1)
    , m_end(x2, y2)
{ }

void DxfLine::moveOrigin(double dx, double dy)
{
    const QPointF offset(dx, dy);
    m_start -= offset;
    m_end -= offset;
}

void DxfLine::scalePoints(double factor)
{
    m_start *= factor;
    m_end *= factor;
}

void DxfLine::read(const EntityInput &input)
{
    setLineNumber(input.line);
    const GroupMap &groups = input.groups;
    // A missing or unreadable coordinate would cut to a point nobody drew.
    m_start = { requiredNumber(10, groups), requiredNumber(20, groups) };
    m_end = { requiredNumber(11, groups), requiredNumber(21, groups) };
    setSegments(buildSegments(0));
}

ElementList DxfLine::elements() { return { this }; }

SegmentChain DxfLine::buildSegments(double arcTolerance)
{
    Q_UNUSED(arcTolerance)
    return { { this }, minPoint(m_start, m_end) };
}

} // namespace dxf
