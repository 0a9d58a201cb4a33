#pragma once

#include "gui/touchmousefilter.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

namespace support {

// Waits until a touch now makes no double click with the last one, which
// began sinceLastTouchMs ago.
inline void waitOutTheDoubleClick(qint64 sinceLastTouchMs)
{
    const qint64 left = QApplication::doubleClickInterval() + 50 - sinceLastTouchMs;
    if (left > 0)
        QTest::qWait(int(left));
}

// An application that hands every event to the touch filter around its
// delivery, as the program's own application object does.
class TouchApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_filter.filterBefore(receiver, event))
            return true;
        QPointer<QObject> guarded(receiver);
        const bool result = QApplication::notify(receiver, event);
        m_filter.filterAfter(guarded.data(), event);
        return result;
    }

private:
    TouchMouseFilter m_filter;
};

} // namespace support

// A test main on the touch application.
#define TOUCH_TEST_MAIN(TestObject)                                                                \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        support::TouchApplication app(argc, argv);                                                 \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
