/*
 * Drives a shown widget with synthetic touches and hand-made mouse events and compares, as lines
 * of text, what arrives at the widget's window. init() gives each test a fresh widget and a log
 * that listens on its window; the log needs the native window, so the widget has to be shown
 * first. Touches go through one shared device, mouse events through sendMouse(), and both end up
 * in the same log in the order of arrival. Tests clear the log midway when only the later events
 * matter.
 */
#include "touchapplication.h"

#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

// What reaches a window, one line per event: mouse events with button,
// position and origin.
class WindowLog : public QObject
{
public:
    // Event filters on the application object run before those on a window, so an event eaten
    // there leaves no line here.
    explicit WindowLog(QWindow *window) { window->installEventFilter(this); }

    QStringList lines;

    // Returns false so that logging never changes delivery. Of the touch events only TouchBegin is
    // noted; updates and ends fall to the default, which is why a whole touch adds a single touch
    // line.
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::TouchBegin:
            lines << QStringLiteral("TouchBegin");
            break;
        case QEvent::MouseMove:
            lines << describe(QStringLiteral("Move"), static_cast<QMouseEvent *>(event));
            break;
        case QEvent::MouseButtonPress:
            lines << describe(QStringLiteral("Press"), static_cast<QMouseEvent *>(event));
            break;
        case QEvent::MouseButtonRelease:
            lines << describe(QStringLiteral("Release"), static_cast<QMouseEvent *>(event));
            break;
        case QEvent::MouseButtonDblClick:
            lines << describe(QStringLiteral("DblClick"), static_cast<QMouseEvent *>(event));
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A press at 20,30 with a button held and source 3 becomes "Press 20,30 left app". Any held
    // button reads "left".
    static QString describe(const QString &name, const QMouseEvent *event)
    {
        // Indexed by the value of Qt::MouseEventSource, 0 to 3, so the order must follow that
        // enum. A value beyond the list gives an empty word.
        static const QStringList sources { "real", "system", "qt", "app" };
        return QStringLiteral("%1 %2,%3 %4 %5")
            .arg(name)
            .arg(event->localPos().x())
            .arg(event->localPos().y())
            .arg(event->buttons() ? QStringLiteral("left") : QStringLiteral("none"))
            .arg(sources.value(event->source()));
    }
};

// sendEvent() delivers before it returns, so the log can be compared right after a call.
void sendMouse(QWindow *window, QEvent::Type type, Qt::MouseEventSource source)
{
    const QPointF pos(5, 5);
    // buttons() tells the state after the event, so a release carries none.
    const Qt::MouseButtons buttons
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, pos, window->mapToGlobal(pos.toPoint()), Qt::LeftButton, buttons,
        Qt::NoModifier, source);
    QCoreApplication::sendEvent(window, &event);
}

} // namespace

class TestTouchMouseFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_widget.reset(new QWidget);
        m_widget->resize(200, 200);
        m_widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
        // windowHandle() is null until the widget has a native window, so this must follow show().
        m_log.reset(new WindowLog(m_widget->windowHandle()));
        // Touches of different tests must not make double clicks.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
    }

    void cleanup()
    {
        // The log goes first, so events sent while the widget is torn down are no longer recorded.
        m_log.reset();
        m_widget.reset();
    }

    // One press yields three lines: the touch itself, a move without button that brings the
    // pointer to the spot, then the press. The later touch move and release add one mouse line
    // each.
    void unacceptedTouchBecomesTheApplicationsMouse()
    {
        QTest::touchEvent(m_widget.get(), m_device).press(0, QPoint(20, 30), m_widget.get());
        QTest::touchEvent(m_widget.get(), m_device).move(0, QPoint(40, 50), m_widget.get());
        QTest::touchEvent(m_widget.get(), m_device).release(0, QPoint(40, 50), m_widget.get());

        const QStringList expected { "TouchBegin", "Move 20,30 none app", "Press 20,30 left app",
            "Move 40,50 left app", "Release 40,50 none app" };
        QCOMPARE(m_log->lines, expected);
    }

    void mouseMadeByThePlatformIsEatenUntilTheNextOwnPress()
    {
        QWindow *window = m_widget->windowHandle();
        QTest::touchEvent(m_widget.get(), m_device).press(0, QPoint(20, 30), m_widget.get());
        // The touch stays down, but its own lines would hide what the next events add.
        m_log->lines.clear();

        sendMouse(window, QEvent::MouseButtonPress, Qt::MouseEventSynthesizedBySystem);
        sendMouse(window, QEvent::MouseMove, Qt::MouseEventSynthesizedByQt);
        QCOMPARE(m_log->lines, QStringList());
        // A release marked as real passes even while the finger is down; only the synthesized
        // events before it were eaten.
        sendMouse(window, QEvent::MouseButtonRelease, Qt::MouseEventNotSynthesized);
        QCOMPARE(m_log->lines, QStringList { "Release 5,5 none real" });

        QTest::touchEvent(m_widget.get(), m_device).release(0, QPoint(20, 30), m_widget.get());
        m_log->lines.clear();
        // After the touch, until a press the application did not make.
        sendMouse(window, QEvent::MouseButtonRelease, Qt::MouseEventSynthesizedByQt);
        QCOMPARE(m_log->lines, QStringList());
        // This real press ends the eating, so the same kind of release that vanished above now
        // arrives as "qt".
        sendMouse(window, QEvent::MouseButtonPress, Qt::MouseEventNotSynthesized);
        sendMouse(window, QEvent::MouseButtonRelease, Qt::MouseEventSynthesizedByQt);
        const QStringList expected { "Press 5,5 left real", "Release 5,5 none qt" };
        QCOMPARE(m_log->lines, expected);
    }

    void secondFingerStopsPressAndMoveButNotRelease()
    {
        // A touchEvent() chain is sent when its temporary dies at the end of the statement, so
        // both fingers go down in one event.
        QTest::touchEvent(m_widget.get(), m_device)
            .press(0, QPoint(20, 30), m_widget.get())
            .press(1, QPoint(80, 90), m_widget.get());
        QTest::touchEvent(m_widget.get(), m_device)
            .move(0, QPoint(25, 35), m_widget.get())
            .move(1, QPoint(85, 95), m_widget.get());
        QTest::touchEvent(m_widget.get(), m_device)
            .release(0, QPoint(25, 35), m_widget.get())
            .release(1, QPoint(85, 95), m_widget.get());

        // Two lines in total mean that neither a press nor a move was made for the two fingers.
        // The release's position is left open.
        QCOMPARE(m_log->lines.size(), 2);
        QCOMPARE(m_log->lines.at(0), QStringLiteral("TouchBegin"));
        QVERIFY2(m_log->lines.at(1).startsWith(QLatin1String("Release"))
                && m_log->lines.at(1).endsWith(QLatin1String("none app")),
            qPrintable(m_log->lines.at(1)));
    }

    void secondTapWithinTheIntervalIsADoubleClick()
    {
        QTest::touchEvent(m_widget.get(), m_device).press(0, QPoint(20, 30), m_widget.get());
        QTest::touchEvent(m_widget.get(), m_device).release(0, QPoint(20, 30), m_widget.get());
        m_log->lines.clear();
        // Two pixels right and one down from the first tap, with no wait between, so it still
        // counts as the same spot. The double click comes after the ordinary press, not in its
        // place.
        QTest::touchEvent(m_widget.get(), m_device).press(0, QPoint(22, 31), m_widget.get());

        const QStringList expected { "TouchBegin", "Move 22,31 none app", "Press 22,31 left app",
            "DblClick 22,31 left app" };
        QCOMPARE(m_log->lines, expected);
        // Lifts the finger so that the shared device starts the next test with no point down.
        QTest::touchEvent(m_widget.get(), m_device).release(0, QPoint(22, 31), m_widget.get());
    }

private:
    QTouchDevice *m_device = QTest::createTouchDevice();
    std::unique_ptr<QWidget> m_widget;
    // Declared after the widget, so it is also destroyed before it.
    std::unique_ptr<WindowLog> m_log;
};

TOUCH_TEST_MAIN(TestTouchMouseFilter)
#include "tst_touchmousefilter.moc"
