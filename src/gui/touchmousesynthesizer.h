#pragma once

#include <QElapsedTimer>
#include <QPointF>
#include <QPointer>
#include <QVector>
#include <QWidget>
#include <QWindow>

class QTouchEvent;
class TouchEvents;

// One mouse event made from a touch, kept until it is sent.
struct SynthesizedMouseEvent
{
    QEvent::Type type = QEvent::None;
    // In the coordinates of the target window.
    QPointF pos;
    QPointer<QWindow> target;
    Qt::KeyboardModifiers modifiers;
};

// Turns one-finger touch sequences into mouse events for the window under the
// finger, marked as made by the application. They go out at once, or in
// deferred mode wait in a queue until flushed.
class TouchMouseSynthesizer
{
public:
    // Without a tracker the synthesizer makes and owns its own.
    explicit TouchMouseSynthesizer(TouchEvents *tracker = nullptr);
    ~TouchMouseSynthesizer();

    TouchMouseSynthesizer(const TouchMouseSynthesizer &) = delete;
    TouchMouseSynthesizer &operator=(const TouchMouseSynthesizer &) = delete;

    // True when mouse events were made for the touch event.
    bool handle(QObject *receiver, QTouchEvent *event);
    // Sends the queued events in order; deferred mode only.
    void flush();
    void clearQueue();
    bool hasDoubleClick() const;
    void setDeferred(bool deferred);

private:
    bool emitMouse(QEvent::Type type, QTouchEvent *event);
    static void send(const SynthesizedMouseEvent &record);

    QVector<SynthesizedMouseEvent> m_queue;
    QPointer<QWidget> m_targetWidget;
    QPointer<QWindow> m_targetWindow;
    TouchEvents *m_tracker;
    QElapsedTimer m_doubleClickClock;
    bool m_ownsTracker;
    // Of the single point, in the receiver's coordinates.
    QPointF m_lastPosition;
    bool m_deferred = false;
};
