#pragma once

#include "touchevents.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QTimer>

#include <memory>

class QAbstractScrollArea;
class TouchMouseSynthesizer;

// A finger on a scroll area's viewport: a tap is a click, a hold opens the
// context menu, a drag after a rest reaches the widget, and a swipe scrolls
// with the finger and then glides with decaying speed. The area owns it.
class SwipeScroller : public TouchEvents
{
public:
    explicit SwipeScroller(QAbstractScrollArea *area);
    ~SwipeScroller() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum State { Undecided = 0, Swiping = 1, PassThrough = 2, LongPressed = 3 };

    struct Velocity
    {
        double x = 0;
        double y = 0;
    };

    bool touchBegin(QTouchEvent *event);
    bool touchUpdate(QTouchEvent *event);
    void touchEnd(QTouchEvent *event);
    void onLongPress();
    void startSwipe(const QPoint &p);
    void beginDrag(const QPoint &p);
    void dragTo(const QPoint &p);
    void decideAxis(const QPoint &p);
    void scrollBy(int dx, int dy);
    void stop();
    void release();
    void glideStep();
    QPoint fingerPosition() const;

    std::unique_ptr<TouchMouseSynthesizer> m_synthesizer;
    QAbstractScrollArea *m_area;
    QWidget *m_viewport;
    bool m_dragging = false;
    // A drag sample was taken since the drag began.
    bool m_sampled = false;
    QPoint m_lastPosition;
    QPoint m_dragStart;
    bool m_firstSample = false;
    QTimer m_glideTimer;
    QElapsedTimer m_sampleClock;
    QElapsedTimer m_glideClock;
    // Between the start of the glide a touch caught and that touch.
    qint64 m_msSinceGlide;
    Velocity m_velocity;
    Velocity m_previousVelocity;
    Velocity m_releaseVelocity;
    bool m_axisDecided = false;
    bool m_verticalOnly = false;
    bool m_horizontalOnly = false;
    State m_state = Undecided;
    QTimer *m_longPressTimer;
    QPointF m_touchStart;
};
