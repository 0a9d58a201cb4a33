/*
 * Keeps only the points still down from each touch event and stores them through one setter, which
 * reports a changed count to a virtual hook.
 */
#include "touchevents.h"

TouchEvents::TouchEvents(QObject *parent)
    : QObject(parent)
{ }

const QList<QTouchEvent::TouchPoint> &TouchEvents::update(const QTouchEvent *event)
{
    QList<QTouchEvent::TouchPoint> active;
    for (const QTouchEvent::TouchPoint &point : event->touchPoints()) {
        if (point.state() != Qt::TouchPointReleased)
            active.append(point);
    }
    // Emptying first makes a begin count from zero after a sequence that never ended: a stale
    // point and a new one give 1 to 0, then 0 to 1, where plain assignment would report no change.
    if (event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchEnd)
        setTouchPoints({});
    setTouchPoints(active);
    return m_touchPoints;
}

QPointF TouchEvents::touchCenter() const
{
    // Asked without two fingers down, answer something harmless.
    if (m_touchPoints.size() < 2)
        return m_touchPoints.isEmpty() ? QPointF() : m_touchPoints.first().pos();
    return (m_touchPoints.at(0).pos() + m_touchPoints.at(1).pos()) / 2;
}

void TouchEvents::touchCountChanged() { }

void TouchEvents::setTouchPoints(const QList<QTouchEvent::TouchPoint> &points)
{
    if (points.isSharedWith(m_touchPoints))
        return;
    const int before = m_touchPoints.size();
    m_touchPoints = points;
    if (m_touchPoints.size() != before)
        touchCountChanged();
}
