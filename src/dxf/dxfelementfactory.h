#pragma once

#include <QObject>
#include <QString>

namespace dxf {

class DxfElement;

// Makes the element for an entity name; the reader makes one per entity.
class DxfElementFactory : public QObject
{
    Q_OBJECT

public:
    explicit DxfElementFactory(QObject *parent = nullptr);

    // A new element for "LINE", "CIRCLE", "ARC", "ELLIPSE", "LWPOLYLINE" or
    // "SPLINE", compared exactly; nullptr for any other name. Curves cut
    // their chords within the arc tolerance.
    DxfElement *create(const QString &name, QObject *parent, double arcTolerance) const;
};

} // namespace dxf
