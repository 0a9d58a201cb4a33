/*
 * Draws a second value as an image over an ordinary slider and names that value in a tool tip
 * under the mouse. Painting and the hover test both take their place from indicatorRect(), so the
 * picture and its sensitive area agree. While the indicator equals the slider's own value, neither
 * image nor tool tip appears.
 */
#include "slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QToolTip>

Slider::Slider(QWidget *parent)
    : QSlider(parent)
{
    // Moves must arrive with no button held as well, or the tool tip would show only during a
    // drag.
    setAttribute(Qt::WA_MouseTracking);
}

void Slider::setIndicatorValue(int value)
{
    if (value == m_indicatorValue)
        return;
    m_indicatorValue = value;
    repaint();
}

void Slider::setIndicator(const QImage &indicator) { m_indicator = indicator; }

void Slider::setIndicatorSize(const QSize &size) { m_indicatorSize = size; }

void Slider::setToolTipFactor(int factor) { m_toolTipFactor = factor; }

QRect Slider::indicatorRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.sliderPosition = m_indicatorValue;
    // The style places the handle as if the slider stood at the indicator value, and the image is
    // centred on it. A handle from 100 to 109 and an image 16 wide give 104 - 7 = 97, so the image
    // covers 97 to 112.
    const QRect handle
        = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int w = m_indicatorSize.width();
    const int h = m_indicatorSize.height();
    const int left = (handle.left() + handle.right()) / 2 - (w - 1) / 2;
    const int top = (handle.top() + handle.bottom()) / 2 - (h - 1) / 2;
    return QRect(left, top, w, h);
}

void Slider::paintEvent(QPaintEvent *event)
{
    QSlider::paintEvent(event);
    if (m_indicatorValue == value())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(indicatorRect(), m_indicator, m_indicator.rect());
}

void Slider::mouseMoveEvent(QMouseEvent *event)
{
    // An empty text hides a tool tip that is still showing.
    if (m_indicatorValue == value() || !indicatorRect().contains(event->localPos().toPoint()))
        QToolTip::showText(event->globalPos(), QString());
    else
        QToolTip::showText(event->globalPos(), QString::number(m_indicatorValue * m_toolTipFactor));
    QSlider::mouseMoveEvent(event);
}

void Slider::leaveEvent(QEvent *event)
{
    QToolTip::showText(QPoint(), QString());
    QWidget::leaveEvent(event);
}
