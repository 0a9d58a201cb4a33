/*
 * Holds a line as its two ends and as a chain of one segment. read takes the ends and has
 * buildSegments join them; after that start and end answer from the segment.
 */
#include "dxfline.h"

namespace dxf {

DxfLine::DxfLine(QObject *parent)
    : DxfElement(Line, parent)
{ }

QPointF DxfLine::start() const
{
    return segments().isEmpty() ? m_start : segments().first().start();
}

QPointF DxfLine::end() const { return segments().isEmpty() ? m_end : segments().first().end(); }

void DxfLine::read(const EntityInput &input)
{
    setLineNumber(input.line);
    const GroupMap &groups = input.groups;
    // A missing or unreadable coordinate would cut to a point nobody drew.
    m_start = { requiredNumber(10, groups), requiredNumber(20, groups) };
    m_end = { requiredNumber(11, groups), requiredNumber(21, groups) };
    // Both ends must be stored by now, since buildSegments joins the members.
    setSegments(buildSegments(0));
}

ElementList DxfLine::elements() { return { this }; }

SegmentChain DxfLine::buildSegments(double arcTolerance)
{
    Q_UNUSED(arcTolerance)
    return { SegmentList({ m_start, m_end }), minPoint(m_start, m_end) };
}

} // namespace dxf
