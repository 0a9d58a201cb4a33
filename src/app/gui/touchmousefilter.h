#pragma once

class QEvent;
class QObject;

// Sees every event of the process before and after its delivery; touch input
// will be turned into mouse input here.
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
    // Undoes what the filter changed in the process, before it is deleted.
    void tearDown();
};
