/*
 * Turns a touch sequence into a press, moves and a release on one window. The begin picks the
 * target, and later events depend on it until the end clears it. Each step passes through
 * emitMouse(), which updates the tracker, works out the position and either sends the record or
 * queues it. Targets are guarded pointers, because delivering an event can destroy the window.
 */
#include "touchmousesynthesizer.h"

#include "touchevents.h"

#include <QApplication>
#include <QMouseEvent>

#include <utility>

namespace {

QPoint nearestPixel(const QPointF &p) { return p.toPoint(); }

void sendMouse(QWindow *target, QEvent::Type type, const QPointF &pos, Qt::MouseButton button,
    Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    // The receiver is the window itself, so pos serves as both the local and the window position.
    QMouseEvent event(type, pos, pos, target->mapToGlobal(nearestPixel(pos)), button, buttons,
        modifiers, Qt::MouseEventSynthesizedByApplication);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

// A tracker passed in stays the caller's and must outlive the synthesizer.
TouchMouseSynthesizer::TouchMouseSynthesizer(TouchEvents *tracker)
    : m_tracker(tracker ? tracker : new TouchEvents)
    , m_ownsTracker(!tracker)
{ }

TouchMouseSynthesizer::~TouchMouseSynthesizer()
{
    if (m_ownsTracker)
        delete m_tracker;
}

bool TouchMouseSynthesizer::handle(QObject *receiver, QTouchEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin: {
        // Dropped first, so that a begin without a usable receiver leaves no old target for the
        // following updates.
        m_targetWidget.clear();
        m_targetWindow.clear();
        if (receiver && receiver->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(receiver);
            QWindow *window = widget->window()->windowHandle();
            if (!window)
                return false;
            m_targetWidget = widget;
            m_targetWindow = window;
        } else if (auto *window = qobject_cast<QWindow *>(receiver)) {
            m_targetWindow = window;
        } else {
            return false;
        }
        // The time runs from begin to begin, and the distance between taps is not compared.
        // Invalidating the clock starts a new pair: with an interval of 400 ms, taps at 0, 300 and
        // 500 ms give a press, a double click and a plain press.
        if (m_doubleClickClock.isValid()
            && m_doubleClickClock.elapsed() <= QApplication::doubleClickInterval()) {
            m_doubleClickClock.invalidate();
            if (!emitMouse(QEvent::MouseButtonPress, event))
                return false;
            emitMouse(QEvent::MouseButtonDblClick, event);
            return true;
        }
        m_doubleClickClock.restart();
        return emitMouse(QEvent::MouseButtonPress, event);
    }
    case QEvent::TouchUpdate:
        return m_targetWindow && emitMouse(QEvent::MouseMove, event);
    case QEvent::TouchEnd:
        if (!m_targetWindow)
            return false;
        emitMouse(QEvent::MouseButtonRelease, event);
        m_targetWidget.clear();
        m_targetWindow.clear();
        return true;
    default:
        return false;
    }
}

bool TouchMouseSynthesizer::emitMouse(QEvent::Type type, QTouchEvent *event)
{
    m_tracker->update(event);
    // At the end of a touch no point is left, so the release reuses the last position of the
    // single finger. With two fingers down the position stays frozen too.
    if (m_tracker->pointCount() == 1)
        m_lastPosition = m_tracker->touchPoints().first().pos();
    // A second finger stops presses and moves; the release still goes out.
    if (type != QEvent::MouseButtonRelease && m_tracker->pointCount() != 1)
        return false;

    SynthesizedMouseEvent record;
    record.type = type;
    record.pos = m_lastPosition;
    // Touch positions are relative to the widget, but the event goes to its window: in a widget at
    // (10, 20) of the window, a touch at (5, 5) becomes (15, 25).
    if (m_targetWidget) {
        record.pos = m_targetWindow->mapFromGlobal(
            m_targetWidget->mapToGlobal(nearestPixel(m_lastPosition)));
    }
    record.target = m_targetWindow;
    record.modifiers = event->modifiers();
    if (m_deferred)
        m_queue.append(record);
    else
        send(record);
    return true;
}

void TouchMouseSynthesizer::send(const SynthesizedMouseEvent &record)
{
    QWindow *target = record.target;
    if (!target)
        return;
    // A move without buttons goes first, so the window sees the pointer arrive before it is
    // pressed.
    if (record.type == QEvent::MouseButtonPress) {
        sendMouse(
            target, QEvent::MouseMove, record.pos, Qt::NoButton, Qt::NoButton, record.modifiers);
        // The move may have closed the window.
        if (!record.target)
            return;
    }
    // Qt's convention: a move names no button as its cause, and the held buttons describe the
    // state after the event, hence none for a release.
    const Qt::MouseButton button = record.type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons
        = record.type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    sendMouse(target, record.type, record.pos, button, buttons, record.modifiers);
}

void TouchMouseSynthesizer::flush()
{
    if (!m_deferred)
        return;
    // Sending may reach this synthesizer again; work on a copy.
    const QVector<SynthesizedMouseEvent> queue = std::exchange(m_queue, {});
    // Events queued during this loop land in the emptied m_queue and wait for the next flush.
    for (const SynthesizedMouseEvent &record : queue)
        send(record);
}

void TouchMouseSynthesizer::clearQueue() { m_queue.clear(); }

bool TouchMouseSynthesizer::hasDoubleClick() const
{
    for (const SynthesizedMouseEvent &record : m_queue) {
        if (record.type == QEvent::MouseButtonDblClick)
            return true;
    }
    return false;
}

// Switching the mode off keeps the queued events, and flush() does nothing then, so flush or clear
// the queue before switching.
void TouchMouseSynthesizer::setDeferred(bool deferred) { m_deferred = deferred; }
