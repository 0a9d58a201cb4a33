/*
 * Turns an entity name into a new element that still has to read its data. The tolerance goes to
 * the curves' constructors, while a line takes none.
 */
#include "dxfelementfactory.h"

#include "dxfcircle.h"
#include "dxfellipse.h"
#include "dxfline.h"
#include "dxfpolyline.h"
#include "dxfspline.h"

namespace dxf {

DxfElementFactory::DxfElementFactory(QObject *parent)
    : QObject(parent)
{ }

DxfElement *DxfElementFactory::create(
    const QString &name, QObject *parent, double arcTolerance) const
{
    if (name == QLatin1String("LINE"))
        return new DxfLine(parent);
    if (name == QLatin1String("CIRCLE"))
        return new DxfCircle(DxfElement::Circle, parent, arcTolerance);
    if (name == QLatin1String("ARC"))
        return new DxfCircle(DxfElement::Arc, parent, arcTolerance);
    if (name == QLatin1String("ELLIPSE"))
        return new DxfEllipse(parent, arcTolerance);
    if (name == QLatin1String("LWPOLYLINE"))
        return new DxfPolyline(parent, arcTolerance);
    if (name == QLatin1String("SPLINE"))
        return new DxfSpline(parent, arcTolerance);
    // DxfParser::startObject relies on this null to tell entities it cannot cut, which it counts
    // or refuses instead of collecting.
    return nullptr;
}

} // namespace dxf
