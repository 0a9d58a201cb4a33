/*
 * Decides for each event sent to a window whether it passes, and feeds unaccepted touches to the
 * synthesizer. A begin is offered to the synthesizer after delivery, while updates and ends go to
 * it beforehand. Two flags, one for a touch in progress and one for the time after it, tell which
 * mouse events are duplicates.
 */
#include "touchmousefilter.h"

#include "touchmousesynthesizer.h"

#include <QMouseEvent>
#include <QTouchEvent>
#include <QWindow>

TouchMouseFilter::TouchMouseFilter()
    : m_synthesizer(std::make_unique<TouchMouseSynthesizer>())
{ }

TouchMouseFilter::~TouchMouseFilter() = default;

bool TouchMouseFilter::filterBefore(QObject *receiver, QEvent *event)
{
    if (!receiver || !receiver->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::TouchBegin:
        m_touching = true;
        m_suppressAfterTouch = false;
        return false;
    // After an accepted begin the synthesizer has no target, so it makes nothing of these.
    case QEvent::TouchUpdate:
        m_synthesizer->handle(receiver, static_cast<QTouchEvent *>(event));
        return false;
    case QEvent::TouchEnd:
        m_synthesizer->handle(receiver, static_cast<QTouchEvent *>(event));
        m_touching = false;
        m_suppressAfterTouch = true;
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::MouseButtonDblClick: {
        const Qt::MouseEventSource source = static_cast<QMouseEvent *>(event)->source();
        // The application's own events leave before the flags are read or changed, so a
        // synthesized press cannot end the suppression.
        if (source == Qt::MouseEventSynthesizedByApplication)
            return false;
        // A platform press after the touch has ended clears the flag and passes itself; during a
        // touch m_touching still eats it.
        if (event->type() == QEvent::MouseButtonPress)
            m_suppressAfterTouch = false;
        if (source == Qt::MouseEventNotSynthesized)
            return false;
        return m_touching || m_suppressAfterTouch;
    }
    default:
        return false;
    }
}

void TouchMouseFilter::filterAfter(QObject *receiver, QEvent *event)
{
    // Whether a widget accepted the begin is known only once delivery is over.
    if (receiver && receiver->isWindowType() && event->type() == QEvent::TouchBegin
        && !event->isAccepted())
        m_synthesizer->handle(receiver, static_cast<QTouchEvent *>(event));
}

void TouchMouseFilter::tearDown()
{
    m_touching = false;
    m_suppressAfterTouch = false;
    m_synthesizer->clearQueue();
}
