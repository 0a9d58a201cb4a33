#pragma once

#include "gcode/bounds.h"
#include "sceneview.h"
#include "util/matrix4x4.h"

#include <QObject>
#include <QPointer>

class QOpenGLShaderProgram;
class QPainter;
class QVector3D;

// A node of the 3D view's scene: drawn with OpenGL, then painted over with a
// QPainter, measured for fitting the view. A node whose look changes asks the
// view that shows it for a frame; nothing repaints an unchanged scene.
class ADrawable : public QObject
{
    Q_OBJECT
public:
    explicit ADrawable(QObject *parent = nullptr);

    // With the renderer's program bound; returns the number of vertices drawn.
    // scale is the height of the visible area in scene units.
    virtual int draw(QOpenGLShaderProgram *program, double scale) = 0;
    // screenMatrix maps scene coordinates to widget pixels.
    virtual void paint(QPainter *painter, const Matrix4x4 &screenMatrix, double pixelScale) = 0;
    // In the parent's coordinates.
    virtual Bounds bounds() = 0;
    // In the node's own coordinates, before its own transform.
    virtual Bounds localBounds() = 0;
    // Marks the vertex data stale: it is rebuilt at the next draw.
    virtual void update() = 0;
    virtual void setRotation(const QVector3D &axis, double degrees) = 0;

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);

    // The view that draws this node, null until it first does: the renderer
    // sets it on its drawables, a composite hands its own to its children.
    SceneView *view() const { return m_view.data(); }
    void setView(SceneView *view);
    // Asks the view for a frame; nothing before the node was first drawn,
    // whose frame shows it as it is.
    void requestFrame() const;
    // The same for a change of what the node paints over the scene only.
    void requestOverlayFrame() const;

private:
    QPointer<SceneView> m_view;
    bool m_visible = true;
};
