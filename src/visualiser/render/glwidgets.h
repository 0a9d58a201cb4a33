#pragma once

#include "arenderer.h"

#include <QGLWidget>
#include <QOpenGLWidget>

// A GL surface that forwards its life cycle to the renderer: the renderer
// paints through a QPainter on the widget, so the paint event goes to it
// rather than through T's own paintGL.
template <class T> class BaseGLWidget : public T
{
public:
    BaseGLWidget(ARenderer *renderer, QWidget *parent);

protected:
    void initializeGL() override { m_renderer->initializeGL(); }
    void resizeGL(int width, int height) override { m_renderer->resizeGL(width, height); }
    void paintEvent(QPaintEvent *) override { m_renderer->paintGL(); }

private:
    ARenderer *m_renderer;
};

// The renderer swaps: a frame of a streaming job on a software rasteriser is
// shown once the GL has drawn it, and the thread takes its events meanwhile.
template <>
inline BaseGLWidget<QGLWidget>::BaseGLWidget(ARenderer *renderer, QWidget *parent)
    : QGLWidget(parent, nullptr, Qt::WindowFlags())
    , m_renderer(renderer)
{
    QGLWidget::setAutoBufferSwap(false);
}

template <>
inline BaseGLWidget<QOpenGLWidget>::BaseGLWidget(ARenderer *renderer, QWidget *parent)
    : QOpenGLWidget(parent, Qt::WindowFlags())
    , m_renderer(renderer)
{ }

class GLWidget : public BaseGLWidget<QGLWidget>
{
public:
    using BaseGLWidget::BaseGLWidget;
    ~GLWidget() override;
};

class OpenGLWidget : public BaseGLWidget<QOpenGLWidget>
{
public:
    using BaseGLWidget::BaseGLWidget;
    ~OpenGLWidget() override;
};
