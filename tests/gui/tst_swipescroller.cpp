/*
 * Drives artificial touches through a list and plain widgets to check that a tap clicks, a flick
 * scrolls and glides on, and a hold opens the context menu. The scroller and the long-press menu
 * are installed once for the whole application; after that a list gets its scroller when it is
 * shown. The tests work on a new list from init but share the touch device, the shortened
 * intervals and a clock of the last touch, which keeps taps of neighbouring tests from pairing
 * into double clicks.
 */
#include "gui/swiper.h"
#include "gui/touchcontextmenu.h"
#include "gui/touchevents.h"
#include "support/eventloop.h"
#include "support/waitbound.h"
#include "touchapplication.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Counts the context-menu events that reach a widget.
class ContextMenuCounter : public QObject
{
public:
    explicit ContextMenuCounter(QWidget *widget) { widget->installEventFilter(this); }

    int count = 0;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ContextMenu)
            ++count;
        // Returning false lets the event travel on, so the widget handles it as it would without
        // the counter.
        return false;
    }
};

// The scroller is published as a dynamic property. Where the property was not set, the empty
// variant converts to a null pointer, which the tests read as "no scroller".
void *scrollerOf(const QWidget *area) { return area->property("scroller_ptr").value<void *>(); }

// Holds here need not last the operator's long press, nor taps stand apart
// by the desktop's double-click time.
constexpr int longPressMs = 200;
constexpr int doubleClickMs = 50;

bool holdPastTheLongPress()
{
    // Asks for the duration in force instead of using the constant above, so the hold stays long
    // enough if the setting changes. The result has to be checked by the caller.
    return support::passTimersDueWithin(TouchContextMenu::longPressMs());
}

// The time since the last touch began anywhere in the application.
class TouchClock : public QObject
{
public:
    TouchClock()
    {
        m_clock.start();
        // A filter on the application sees the events of all its objects in this thread, so
        // touches on the list and on the separate test widgets restart the same clock.
        qApp->installEventFilter(this);
    }

    qint64 elapsed() const { return m_clock.elapsed(); }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::TouchBegin)
            m_clock.restart();
        return false;
    }

private:
    QElapsedTimer m_clock;
};

} // namespace

class TestSwipeScroller : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Must run before a list is shown, since init expects the scroller right after the window
        // is exposed.
        Swiper::install(qApp);
        TouchContextMenu::install();
        TouchContextMenu::setLongPressMs(longPressMs);
        QApplication::setDoubleClickInterval(doubleClickMs);
        m_sinceTouch = std::make_unique<TouchClock>();
    }

    void init()
    {
        m_list.reset(new QListWidget);
        // Far more rows than fit into 300 pixels, so there is a long way to scroll.
        for (int i = 0; i < 300; ++i)
            m_list->addItem(QStringLiteral("Item %1").arg(i));
        // With this policy a context-menu event becomes the signal customContextMenuRequested,
        // which a spy can count.
        m_list->setContextMenuPolicy(Qt::CustomContextMenu);
        m_list->resize(200, 300);
        m_list->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
        QVERIFY(scrollerOf(m_list.get()));
        // Touches of different tests must not make double clicks.
        waitOutTheDoubleClick();
    }

    void cleanup() { m_list.reset(); }

    void tapIsOneClick()
    {
        QSignalSpy clicks(m_list.get(), &QAbstractItemView::clicked);
        // The sequence object sends its event when it is destroyed at the end of the statement.
        // Press and release therefore stand in two statements; chained into one they would not
        // arrive as two events.
        QTest::touchEvent(m_list->viewport(), m_device)
            .press(0, QPoint(30, 30), m_list->viewport());
        QTest::touchEvent(m_list->viewport(), m_device)
            .release(0, QPoint(30, 30), m_list->viewport());

        QCOMPARE(clicks.count(), 1);
        QCOMPARE(m_list->currentItem(), m_list->itemAt(QPoint(30, 30)));
        QCOMPARE(m_list->verticalScrollBar()->value(), 0);
    }

    void holdOpensTheContextMenuAndClicksNothing()
    {
        QSignalSpy clicks(m_list.get(), &QAbstractItemView::clicked);
        QSignalSpy pressed(m_list.get(), &QAbstractItemView::pressed);
        QSignalSpy menus(m_list.get(), &QWidget::customContextMenuRequested);
        QTest::touchEvent(m_list->viewport(), m_device)
            .press(0, QPoint(30, 40), m_list->viewport());

        QVERIFY(menus.wait(support::waitBoundMs));
        QCOMPARE(menus.first().first().toPoint(), QPoint(30, 40));
        QTest::touchEvent(m_list->viewport(), m_device)
            .release(0, QPoint(30, 40), m_list->viewport());
        QCOMPARE(clicks.count(), 0);
        // Even the press must be held back from the list: had it been passed on at touch-down, the
        // row would have reacted before the menu opened.
        QCOMPARE(pressed.count(), 0);
    }

    void flickGlidesAndStopsAtTheEnd()
    {
        // A short list lets the glide reach the end. Row 30 is taken until rows 0 to 29 remain,
        // and takeItem hands over ownership, hence the delete.
        while (m_list->count() > 30)
            delete m_list->takeItem(30);
        QScrollBar *bar = m_list->verticalScrollBar();
        QSignalSpy clicks(m_list.get(), &QAbstractItemView::clicked);
        flickUp();

        // The finger has left; only the glide moves the list on.
        const int atRelease = bar->value();
        QTRY_VERIFY(bar->value() > atRelease);
        QTRY_COMPARE(bar->value(), bar->maximum());
        // The glide stops at the latest at its next step (16 ms), which
        // finds the edge.
        QVERIFY(support::passTimersDueWithin(32));
        QCOMPARE(clicks.count(), 0);

        // The glide ended at the edge: the next tap is a click again.
        waitOutTheDoubleClick();
        QTest::touchEvent(m_list->viewport(), m_device)
            .press(0, QPoint(30, 30), m_list->viewport());
        QTest::touchEvent(m_list->viewport(), m_device)
            .release(0, QPoint(30, 30), m_list->viewport());
        // The flick had left the count at 0, so this one click comes from the tap.
        QCOMPARE(clicks.count(), 1);
    }

    void touchOnAGlideStopsItWithoutClicking()
    {
        QScrollBar *bar = m_list->verticalScrollBar();
        QSignalSpy clicks(m_list.get(), &QAbstractItemView::clicked);
        flickUp();
        QTRY_VERIFY(bar->value() > 0);

        QTest::touchEvent(m_list->viewport(), m_device)
            .press(0, QPoint(30, 30), m_list->viewport());
        const int caught = bar->value();
        // The full list of 300 rows is kept here so that the glide is still under way. At the
        // maximum it would have stopped by itself, and the test would prove nothing.
        QVERIFY(caught < bar->maximum());
        QTest::touchEvent(m_list->viewport(), m_device)
            .release(0, QPoint(30, 30), m_list->viewport());
        QTest::qWait(100);
        // In these 100 ms a glide that was still running would have moved the bar on.
        QCOMPARE(bar->value(), caught);
        QCOMPARE(clicks.count(), 0);
    }

    void twoFingersAreLeftToQt()
    {
        // Held past the long press, they would open the menu if the scroller
        // took them; moving them pans the way Qt's own gesture does.
        QSignalSpy clicks(m_list.get(), &QAbstractItemView::clicked);
        QSignalSpy menus(m_list.get(), &QWidget::customContextMenuRequested);
        QWidget *viewport = m_list->viewport();
        // Both presses are chained into one statement, so they arrive as one event with two points
        // and not as one finger followed by another.
        QTest::touchEvent(viewport, m_device)
            .press(0, QPoint(30, 250), viewport)
            .press(1, QPoint(90, 250), viewport);
        QVERIFY(holdPastTheLongPress());
        QTest::touchEvent(viewport, m_device)
            .release(0, QPoint(30, 250), viewport)
            .release(1, QPoint(90, 250), viewport);
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(menus.count(), 0);
    }

    void whereNoScrollerIsMade_data()
    {
        QTest::addColumn<Qt::WindowFlags>("flags");
        QTest::addColumn<bool>("barsOff");
        QTest::newRow("popup") << Qt::WindowFlags(Qt::Popup) << false;
        QTest::newRow("tool") << Qt::WindowFlags(Qt::Tool) << false;
        QTest::newRow("tool tip") << Qt::WindowFlags(Qt::ToolTip) << false;
        QTest::newRow("splash screen") << Qt::WindowFlags(Qt::SplashScreen) << false;
        // An ordinary window, so the missing scroller is due to the scroll bar policies alone.
        QTest::newRow("both bars always off") << Qt::WindowFlags(Qt::Window) << true;
    }

    void whereNoScrollerIsMade()
    {
        QFETCH(Qt::WindowFlags, flags);
        QFETCH(bool, barsOff);
        QWidget window(nullptr, flags);
        auto *list = new QListWidget(&window);
        (new QVBoxLayout(&window))->addWidget(list);
        if (barsOff) {
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window is already exposed, so the show event that would create a scroller has been
        // handled.
        QCOMPARE(scrollerOf(list), nullptr);
    }

    void secondShowMakesNoSecondScroller()
    {
        void *first = scrollerOf(m_list.get());
        m_list->hide();
        m_list->show();
        QCOMPARE(scrollerOf(m_list.get()), first);
        // The pointer alone would miss a second helper object that was added without replacing the
        // property.
        QCOMPARE(m_list->findChildren<TouchEvents *>().count(), 1);
    }

    void longPressOpensTheMenuOnlyForATouch_data()
    {
        QTest::addColumn<bool>("byTouch");
        QTest::addColumn<Qt::ContextMenuPolicy>("policy");
        QTest::addColumn<int>("menus");
        // The column gives the number of context-menu events. Both policies that allow a menu get
        // one event from a touch, both that forbid it get none, and a held mouse button gets none
        // under the default policy.
        QTest::newRow("touch") << true << Qt::DefaultContextMenu << 1;
        QTest::newRow("touch, actions menu") << true << Qt::ActionsContextMenu << 1;
        QTest::newRow("real mouse") << false << Qt::DefaultContextMenu << 0;
        QTest::newRow("touch, no menu") << true << Qt::NoContextMenu << 0;
        QTest::newRow("touch, menu prevented") << true << Qt::PreventContextMenu << 0;
    }

    void longPressOpensTheMenuOnlyForATouch()
    {
        QFETCH(bool, byTouch);
        QFETCH(Qt::ContextMenuPolicy, policy);
        QFETCH(int, menus);
        QWidget widget;
        widget.resize(100, 100);
        widget.setContextMenuPolicy(policy);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        ContextMenuCounter counter(&widget);

        if (byTouch)
            QTest::touchEvent(&widget, m_device).press(0, QPoint(40, 50), &widget);
        else
            QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(40, 50));
        // An expected menu is awaited with a generous limit and may come late. A menu that must
        // not come can be ruled out only by holding until the long press would have fired.
        if (menus)
            QTRY_COMPARE_WITH_TIMEOUT(counter.count, menus, support::waitBoundMs);
        else
            QVERIFY(holdPastTheLongPress());
        QCOMPARE(counter.count, menus);
        // Ends the press that was begun above, so that no finger or button stays down for the next
        // row.
        if (byTouch)
            QTest::touchEvent(&widget, m_device).release(0, QPoint(40, 50), &widget);
        else
            QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(40, 50));
    }

    void movedPressOpensNoMenu()
    {
        QWidget widget;
        widget.resize(100, 100);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        ContextMenuCounter counter(&widget);

        QTest::touchEvent(&widget, m_device).press(0, QPoint(40, 50), &widget);
        // The finger moves 30 pixels right after the press, before the long press is due, and then
        // stays down past it.
        QTest::touchEvent(&widget, m_device).move(0, QPoint(40, 80), &widget);
        QVERIFY(holdPastTheLongPress());
        QCOMPARE(counter.count, 0);
        QTest::touchEvent(&widget, m_device).release(0, QPoint(40, 80), &widget);
    }

private:
    void waitOutTheDoubleClick() { support::waitOutTheDoubleClick(m_sinceTouch->elapsed()); }

    // A fast flick of the finger upwards, 200 pixels in 50 ms.
    void flickUp()
    {
        QWidget *viewport = m_list->viewport();
        // A finger that rests half the long press drags the widget instead;
        // on a busy machine the first move may come late.
        TouchContextMenu::setLongPressMs(TouchContextMenu::defaultLongPressMs);
        QTest::touchEvent(viewport, m_device).press(0, QPoint(30, 260), viewport);
        // Only the press above starts under the default duration; the short one is back before the
        // first move, ready for later holds.
        TouchContextMenu::setLongPressMs(longPressMs);
        // Five moves of 40 pixels, to 220, 180, 140, 100 and 60, each after 10 ms. The release
        // repeats the last point and so adds no movement.
        for (int y = 220; y >= 60; y -= 40) {
            QTest::qWait(10);
            QTest::touchEvent(viewport, m_device).move(0, QPoint(30, y), viewport);
        }
        QTest::touchEvent(viewport, m_device).release(0, QPoint(30, 60), viewport);
    }

    QTouchDevice *m_device = QTest::createTouchDevice();
    std::unique_ptr<QListWidget> m_list;
    // Kept across tests, unlike the list, because the distance to the last touch matters from one
    // test to the next.
    std::unique_ptr<TouchClock> m_sinceTouch;
};

TOUCH_TEST_MAIN(TestSwipeScroller)
#include "tst_swipescroller.moc"
