/*
 * Holds what the drawing entities share: reading numbers from group codes, refusing bad input, and
 * keeping the resulting segments with their lower corner. The static readers are lenient and
 * replace bad text by 0, while requiredNumber and optionalNumber throw through refuse. A subclass
 * reads its numbers, checks tolerance and chord count before making points, then hands the chain
 * to setSegments.
 */
#include "dxfelement.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace dxf {

namespace {

const char *entityName(DxfElement::Type type)
{
    static const char *const names[]
        = { "LINE", "CIRCLE", "ARC", "LWPOLYLINE", "ELLIPSE", "SPLINE" };
    // Indexed by the enum value without a check, so the names must stay in the order of Type.
    return names[type];
}

QString valueText(int code, const GroupMap &groups, const QString &missing)
{
    const auto value = groups.constFind(code);
    return value == groups.constEnd() ? missing : *value;
}

} // namespace

// Until setChordBudget is called, the element may use the whole drawing's allowance.
DxfElement::DxfElement(Type type, QObject *parent)
    : QObject(parent)
    , m_type(type)
    , m_chordBudget(maxDrawingChords)
{ }

DxfElement::~DxfElement() = default;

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
    // Any nonzero integer is true, including "-1"; a text that is no integer reads as false.
    return valueText(code, groups, QStringLiteral("0")).toInt(nullptr, 10) != 0;
}

QPointF DxfElement::minPoint(const QPointF &a, const QPointF &b)
{
    return { std::min(a.x(), b.x()), std::min(a.y(), b.y()) };
}

void DxfElement::refuse(const QString &reason) const
{
    // The reason goes in last because it can quote text from the drawing; a "%1" in it would
    // otherwise be filled by a later arg.
    throw tr("%1 at line %2: %3")
        .arg(QLatin1String(entityName(m_type)))
        .arg(m_lineNumber)
        .arg(reason);
}

double DxfElement::requiredNumber(int code, const GroupMap &groups) const
{
    // Checked first because optionalNumber would quietly return its default for a missing code.
    if (!groups.contains(code))
        refuse(tr("group code %1 is missing").arg(code));
    return optionalNumber(code, groups, 0);
}

double DxfElement::optionalNumber(int code, const GroupMap &groups, double missing) const
{
    const auto text = groups.constFind(code);
    if (text == groups.constEnd())
        return missing;
    bool isNumber = false;
    const double value = text->toDouble(&isNumber);
    if (!isNumber || !qIsFinite(value))
        refuse(tr("group code %1 holds \"%2\", not a finite number").arg(code).arg(*text));
    return value;
}

void DxfElement::requireFinite(double value, const QString &what) const
{
    if (!qIsFinite(value))
        refuse(tr("%1 is not a finite number").arg(what));
}

void DxfElement::requireTolerance(double tolerance) const
{
    // Written as a negation so that a NaN, which fails every comparison, is refused too.
    if (!(tolerance > 0) || !qIsFinite(tolerance))
        refuse(tr("the arc tolerance is %1; it must be above 0").arg(tolerance));
}

void DxfElement::requireChordCount(double count) const
{
    // Takes a double because a tiny step can give a count beyond int. The negated test also
    // refuses the NaN that chordStep yields for too small a radius.
    if (!(count <= maxChords))
        refuse(tr("cutting it within the arc tolerance takes more than %L1 chords").arg(maxChords));
    if (!(count <= m_chordBudget))
        refuse(tr("it takes %L1 chords, more than the %L2 left of the drawing's limit")
                   .arg(count, 0, 'f', 0)
                   .arg(m_chordBudget, 0, 'f', 0));
}

bool DxfElement::isMirrored(const GroupMap &groups) const
{
    const double x = optionalNumber(210, groups, 0);
    const double y = optionalNumber(220, groups, 0);
    const double z = optionalNumber(230, groups, 1);
    // CAD writes unit vectors; what is left over is rounding.
    const double length = std::sqrt(x * x + y * y + z * z);
    // The limit scales with the length, so vectors need not be unit ones: (0, 0, -2) passes and
    // counts as mirrored, (0.001, 0, 1) is refused, and so is (0, 0, 0).
    if (!(length > 0) || std::abs(x) > 1e-9 * length || std::abs(y) > 1e-9 * length)
        refuse(tr("its extrusion direction (%1, %2, %3) leaves the drawing plane")
                   .arg(x)
                   .arg(y)
                   .arg(z));
    return z < 0;
}

// Changes the stored points, so a second call shifts them further; the lower corner keeps its
// value.
const SegmentList &DxfElement::shiftedSegments(double dx, double dy)
{
    const QPointF offset(dx, dy);
    for (QPointF &point : m_segments.points())
        point -= offset;
    return m_segments;
}

void DxfElement::scaleBy(double factor)
{
    for (QPointF &point : m_segments.points())
        point *= factor;
    // Scaled along with the points, it remains their minimum for a factor above 0: with 25.4, a
    // corner of (-1, 0) becomes (-25.4, 0).
    m_lowerCorner *= factor;
}

void DxfElement::setSegments(SegmentChain chain)
{
    m_segments = std::move(chain.segments);
    m_lowerCorner = chain.lowerCorner;
}

} // namespace dxf
