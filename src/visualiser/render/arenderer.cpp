/*
 * Holds the widget through a guarded pointer: once it is destroyed, sizes read 0 and a repaint
 * request does nothing.
 */
#include "arenderer.h"

#include <QWidget>

void ARenderer::setWidget(QWidget *w)
{
    m_widget = w;
    RendererGestures::setWidget(w);
}

QPaintDevice *ARenderer::paintDevice() const { return m_widget.data(); }

int ARenderer::width() const { return m_widget ? m_widget->width() : 0; }

int ARenderer::height() const { return m_widget ? m_widget->height() : 0; }

void ARenderer::update()
{
    if (m_widget)
        m_widget->update();
}
