#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QTouchEvent>

// The touch points that are down after the last touch event: the base of the
// trackers that turn touches into scrolling, clicks and gestures.
class TouchEvents : public QObject
{
    Q_OBJECT
public:
    explicit TouchEvents(QObject *parent = nullptr);

    // Takes the points of the event that are not released; a begin or an end
    // starts from no points, so a one-finger touch reports 0 to 1 and 1 to 0.
    const QList<QTouchEvent::TouchPoint> &update(const QTouchEvent *event);

    const QList<QTouchEvent::TouchPoint> &touchPoints() const { return m_touchPoints; }
    int pointCount() const { return m_touchPoints.size(); }
    // Midpoint of the first two points; needs two points.
    QPointF touchCenter() const;

protected:
    // Called after the number of stored points changed.
    virtual void touchCountChanged();

private:
    void setTouchPoints(const QList<QTouchEvent::TouchPoint> &points);

    QList<QTouchEvent::TouchPoint> m_touchPoints;
};
