#pragma once

#include <memory>

class QEvent;
class QObject;
class TouchMouseSynthesizer;

// Sees every event of the process before and after its delivery. A touch that
// no widget accepts becomes the application's own mouse input; the mouse
// events that Qt or the platform made from the same touch are eaten until the
// next press the application did not make. A real mouse always gets through.
class TouchMouseFilter
{
public:
    TouchMouseFilter();
    ~TouchMouseFilter();

    TouchMouseFilter(const TouchMouseFilter &) = delete;
    TouchMouseFilter &operator=(const TouchMouseFilter &) = delete;

    // True eats the event: it is not delivered.
    bool filterBefore(QObject *receiver, QEvent *event);
    // receiver is null when it went during the delivery.
    void filterAfter(QObject *receiver, QEvent *event);
    // Forgets any touch in progress, before the filter is deleted.
    void tearDown();

private:
    bool m_touching = false;
    bool m_suppressAfterTouch = false;
    std::unique_ptr<TouchMouseSynthesizer> m_synthesizer;
};
