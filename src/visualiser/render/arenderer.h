#pragma once

#include "renderergestures.h"

#include <QPointer>
#include <QWidget>

class QPaintDevice;

// What a GL surface widget forwards its life cycle to.
class ARenderer : public RendererGestures
{
public:
    // Also makes the gesture handler the widget's event filter.
    void setWidget(QWidget *w);
    QPaintDevice *paintDevice() const;
    int width() const;
    int height() const;
    // Asks the widget to repaint.
    void update();

    virtual void initializeGL() = 0;
    virtual void resizeGL(int width, int height) = 0;
    virtual void paintGL() = 0;

protected:
    QWidget *widget() const { return m_widget; }

private:
    QPointer<QWidget> m_widget;
};
