#include "gui/scrollarea.h"

#include <QMouseEvent>
#include <QScrollBar>

namespace {

// Room for the vertical scroll bar beside the content.
constexpr int scrollBarAllowance = 12;

} // namespace

void ScrollArea::setFitContentWidth(bool fit)
{
    if (fit == m_fitContentWidth)
        return;
    m_fitContentWidth = fit;
    if (!fit)
        return;
    setWidgetResizable(true);
    if (QWidget *content = widget()) {
        content->setSizePolicy(QSizePolicy::Ignored, content->sizePolicy().verticalPolicy());
        setMinimumWidth(content->minimumSizeHint().width() + scrollBarAllowance);
    }
}

void ScrollArea::setDragScroll(bool drag) { m_dragScroll = drag; }

void ScrollArea::mousePressEvent(QMouseEvent *event)
{
    QAbstractScrollArea::mousePressEvent(event);
    if (!m_dragScroll)
        return;
    m_pressPosition = event->localPos().toPoint();
    m_pressValue = verticalScrollBar()->value();
}

void ScrollArea::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractScrollArea::mouseReleaseEvent(event);
    if (!m_dragScroll)
        return;
    m_pressPosition = QPoint();
}

void ScrollArea::mouseMoveEvent(QMouseEvent *event)
{
    QAbstractScrollArea::mouseMoveEvent(event);
    if (!m_dragScroll || m_pressPosition.isNull())
        return;
    // Content no taller than the area has nothing to scroll through; the
    // ratio below would divide by zero or run backwards.
    const int hidden = sizeHint().height() - height();
    if (hidden <= 0)
        return;
    const int dy = qRound(event->localPos().y() - m_pressPosition.y());
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(m_pressValue - int(double(dy) / hidden * (bar->maximum() - bar->minimum())));
}
