#pragma once

// What the GL suites share: both kinds of GL surface, reading back the frame
// a scene drew and comparing its pixels with some slack for antialiasing.
#include "visualiser/render/glwidgets.h"
#include "visualiser/scene/adrawable.h"

#include <QColor>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPoint>
#include <QtTest>

#include <memory>

// A row for each kind of GL surface: the column "deprecated".
inline void addSurfaceRows()
{
    QTest::addColumn<bool>("deprecated");
    QTest::newRow("QGLWidget") << true;
    QTest::newRow("QOpenGLWidget") << false;
}

// The surface of the row's kind over the renderer.
inline std::unique_ptr<QWidget> makeSurface(bool deprecated, ARenderer *renderer)
{
    if (deprecated)
        return std::make_unique<GLWidget>(renderer, nullptr);
    return std::make_unique<OpenGLWidget>(renderer, nullptr);
}

// A drawable that only looks at the frame as the scene draws it.
class ProbeDrawable : public ADrawable
{
public:
    void paint(QPainter *, const Matrix4x4 &, double) override { }
    Bounds bounds() override { return Bounds(); }
    Bounds localBounds() override { return Bounds(); }
    void update() override { }
    void setRotation(const QVector3D &, double) override { }
};

// Last in the scene: reads back what the drawables before it left in the
// surface's framebuffer, the same way for both widget kinds.
class FramebufferProbe : public ProbeDrawable
{
public:
    int draw(QOpenGLShaderProgram *, double) override
    {
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        GLint viewport[4];
        gl->glGetIntegerv(GL_VIEWPORT, viewport);
        QImage image(viewport[2], viewport[3], QImage::Format_RGBA8888);
        gl->glReadPixels(0, 0, viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        frame = image.mirrored();
        return 0;
    }

    QImage frame;
};

inline bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 30 && qAbs(a.green() - b.green()) < 30
        && qAbs(a.blue() - b.blue()) < 30;
}

// Whether any pixel within one of (x, y) has the colour: lines may fall on
// either side of a pixel boundary.
inline bool colourNear(const QImage &image, int x, int y, const QColor &color)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (near(image.pixelColor(x + dx, y + dy), color))
                return true;
        }
    }
    return false;
}

// Widget pixels of the front view of an empty scene in 200 x 200: 2 pixels a
// unit, the origin in the middle, y up.
inline QPoint pixelOf(float x, float y) { return QPoint(100 + int(2 * x), 100 - int(2 * y)); }
