#include "dxfelement.h"

#include "dxfline.h"

#include <QtMath>

#include <algorithm>

namespace dxf {

namespace {

QString valueText(int code, const GroupMap &groups, const QString &missing)
{
    const auto value = groups.constFind(code);
    return value == groups.constEnd() ? missing : *value;
}

} // namespace

DxfElement::DxfElement(Type type, QObject *parent)
    : QObject(parent)
    , m_type(type)
{ }

DxfElement::~DxfElement() { deleteSegmentsBut({}); }

double DxfElement::doubleValue(int code, const GroupMap &groups)
{
    // QString::toDouble reads the C locale and allows blanks around the
    // number. "inf", "nan" and overflowing texts are no coordinates a
    // machine can move to.
    const double value = valueText(code, groups, QStringLiteral("-1")).toDouble();
    return qIsFinite(value) ? value : 0;
}

int DxfElement::intValue(int code, const GroupMap &groups)
{
    return valueText(code, groups, QStringLiteral("-1")).toInt(nullptr, 10);
}

bool DxfElement::boolValue(int code, const GroupMap &groups)
{
    return valueText(code, groups, QStringLiteral("0")).toInt(nullptr, 10) != 0;
}

QPointF DxfElement::minPoint(const QPointF &a, const QPointF &b)
{
    return { std::min(a.x(), b.x()), std::min(a.y(), b.y()) };
}

const SegmentList &DxfElement::shiftedSegments(double dx, double dy)
{
    for (DxfLine *segment : qAsConst(m_segments))
        segment->moveOrigin(dx, dy);
    return m_segments;
}

void DxfElement::setSegments(const SegmentChain &chain)
{
    deleteSegmentsBut(chain.segments);
    m_segments = chain.segments;
    m_lowerCorner = chain.lowerCorner;
}

void DxfElement::deleteSegmentsBut(const SegmentList &kept)
{
    // A LINE is its own segment and must not delete itself.
    for (DxfLine *segment : qAsConst(m_segments)) {
        if (static_cast<DxfElement *>(segment) != this && !kept.contains(segment))
            delete segment;
    }
    m_segments.clear();
}

} // namespace dxf
