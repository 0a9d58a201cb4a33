#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Where MainSettings::save takes the remembered window geometry from. The
// window geometry manager of the widget layer is the one source; the first
// one constructed is current until it is destroyed.
class WindowGeometrySource
{
public:
    using Geometries = QMap<QString, QByteArray>;

    // The current source, or null when none exists.
    static WindowGeometrySource *current();

    virtual const Geometries &geometries() const = 0;

protected:
    WindowGeometrySource();
    virtual ~WindowGeometrySource();

    WindowGeometrySource(const WindowGeometrySource &) = delete;
    WindowGeometrySource &operator=(const WindowGeometrySource &) = delete;
};
