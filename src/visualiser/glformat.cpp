/*
 * Sets the same default format for QGLWidget and QSurface users, so both agree on samples and swap
 * interval.
 */
#include "glformat.h"

#include <QGLFormat>
#include <QSurfaceFormat>

void setDefaultGLFormat(bool vsync)
{
    QGLFormat format = QGLFormat::defaultFormat();
    format.setSampleBuffers(true);
    format.setSamples(8);
    format.setSwapInterval(vsync ? 1 : 0);
    QGLFormat::setDefaultFormat(format);
    QSurfaceFormat::setDefaultFormat(QGLFormat::toSurfaceFormat(format));
}
