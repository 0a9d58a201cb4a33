/*
 * Sends synthetic touches to real widgets and checks what one finger does: a tap clicks, a hold
 * opens the context menu, a flick scrolls and glides on. The swiper and the touch menu are
 * installed once on the application, so a test only has to show a widget to get their behaviour.
 * Whether an area has a scroller is read back from a dynamic property on it. Most scrolling tests
 * share a fresh list per test, while the long-press tests use plain widgets with an event counter.
 * Real waiting times matter throughout, because holds, glides and double clicks are told apart by
 * time.
 */
#include "app/gui/swiper.h"
#include "app/gui/touchcontextmenu.h"
#include "app/gui/touchevents.h"
#include "touchapplication.h"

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
    // The tests declare the counter after the widget, so it is destroyed first, and Qt drops a
    // destroyed filter from the widget by itself.
    explicit ContextMenuCounter(QWidget *widget) { widget->installEventFilter(this); }

    int count = 0;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ContextMenu)
            ++count;
        // The event goes on to the widget. A filter runs before the widget applies its menu
        // policy, so a count of 0 means that no event was sent, not that the policy swallowed one.
        return false;
    }
};

// Null when the property was never set, because an invalid QVariant converts to a null pointer.
void *scrollerOf(const QWidget *area) { return area->property("scroller_ptr").value<void *>(); }

} // namespace

class TestSwipeScroller : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Both must be in place before the first show: init expects a scroller as soon as the list
        // is exposed.
        Swiper::install(qApp);
        TouchContextMenu::install();
    }

    void init()
    {
        m_list.reset(new QListWidget);
        // Far more rows than fit in 300 pixels, so that a glide can be caught long before the end.
        for (int i = 0; i < 300; ++i)
            m_list->addItem(QStringLiteral("Item %1").arg(i));
        // This policy turns the context-menu event into customContextMenuRequested, which a spy
        // can record.
        m_list->setContextMenuPolicy(Qt::CustomContextMenu);
        m_list->resize(200, 300);
        m_list->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
        QVERIFY(scrollerOf(m_list.get()));
        // Touches of different tests must not make double clicks.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
    }

    void cleanup() { m_list.reset(); }

    void tapIsOneClick()
    {
        QSignalSpy clicks(m_list.get(), &QAbstractItemView::clicked);
        QTest::touchEvent(m_list->viewport(), m_device)
            .press(0, QPoint(30, 30), m_list->viewport());
        QTest::touchEvent(m_list->viewport(), m_device)
            .release(0, QPoint(30, 30), m_list->viewport());

        // Exactly one: a tap delivered both by the scroller and as a mouse event made from the
        // touch would give 2.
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

        // The wait runs the event loop with the finger still down and ends as soon as the menu is
        // asked for.
        QVERIFY(menus.wait(3000));
        // A scroll area reports this position in viewport coordinates, so it equals the point of
        // the press.
        QCOMPARE(menus.first().first().toPoint(), QPoint(30, 40));
        QTest::touchEvent(m_list->viewport(), m_device)
            .release(0, QPoint(30, 40), m_list->viewport());
        QCOMPARE(clicks.count(), 0);
        // The list emits pressed on a mouse press, so 0 shows that the press itself was held back
        // and not only the click.
        QCOMPARE(pressed.count(), 0);
    }

    void flickGlidesAndStopsAtTheEnd()
    {
        // Rows 0 to 29 stay, few enough for the glide to reach the end. takeItem hands the item to
        // the caller, hence the delete.
        while (m_list->count() > 30)
            delete m_list->takeItem(30);
        QScrollBar *bar = m_list->verticalScrollBar();
        QSignalSpy clicks(m_list.get(), &QAbstractItemView::clicked);
        flickUp();

        // The finger has left; only the glide moves the list on.
        const int atRelease = bar->value();
        QTRY_VERIFY(bar->value() > atRelease);
        QTRY_COMPARE(bar->value(), bar->maximum());
        QCOMPARE(clicks.count(), 0);

        // The glide ended at the edge: the next tap is a click again.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::touchEvent(m_list->viewport(), m_device)
            .press(0, QPoint(30, 30), m_list->viewport());
        QTest::touchEvent(m_list->viewport(), m_device)
            .release(0, QPoint(30, 30), m_list->viewport());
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
        // At the very end the value would stand still anyway, and the comparison below would prove
        // nothing.
        QVERIFY(caught < bar->maximum());
        QTest::touchEvent(m_list->viewport(), m_device)
            .release(0, QPoint(30, 30), m_list->viewport());
        // Time enough for a glide that was still alive to move the bar.
        QTest::qWait(100);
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
        // The chained presses go out as one touch event when the temporary dies at the end of the
        // statement, so no single finger is seen first.
        QTest::touchEvent(viewport, m_device)
            .press(0, QPoint(30, 250), viewport)
            .press(1, QPoint(90, 250), viewport);
        // wait returns false only after the full 1200 ms without a menu.
        QVERIFY(!menus.wait(1200));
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
        // An ordinary window, so here the bar policies alone decide; the rows above differ only in
        // the window type.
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
            // Set before the show, so the policies already hold at the moment a scroller would be
            // made.
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(scrollerOf(list), nullptr);
    }

    void secondShowMakesNoSecondScroller()
    {
        void *first = scrollerOf(m_list.get());
        m_list->hide();
        m_list->show();
        QCOMPARE(scrollerOf(m_list.get()), first);
        // The equal pointer alone would miss a second helper that did not overwrite the property.
        QCOMPARE(m_list->findChildren<TouchEvents *>().count(), 1);
    }

    void longPressOpensTheMenuOnlyForATouch_data()
    {
        QTest::addColumn<bool>("byTouch");
        QTest::addColumn<Qt::ContextMenuPolicy>("policy");
        QTest::addColumn<int>("menus");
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
        // An expected menu ends the wait at once; its absence can only be shown by waiting out a
        // time longer than the hold.
        if (menus)
            QTRY_COMPARE_WITH_TIMEOUT(counter.count, menus, 3000);
        else
            QTest::qWait(1200);
        QCOMPARE(counter.count, menus);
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
        QTest::touchEvent(&widget, m_device).move(0, QPoint(40, 80), &widget);
        QTest::qWait(1200);
        // Checked with the finger still down, so it is the 30 pixel move and not the release that
        // called the menu off.
        QCOMPARE(counter.count, 0);
        QTest::touchEvent(&widget, m_device).release(0, QPoint(40, 80), &widget);
    }

private:
    // A fast flick of the finger upwards, 200 pixels in 50 ms.
    void flickUp()
    {
        QWidget *viewport = m_list->viewport();
        QTest::touchEvent(viewport, m_device).press(0, QPoint(30, 260), viewport);
        // Moves to 220, 180, 140, 100 and 60 with 10 ms before each, so the finger has a speed
        // when it lifts at 60.
        for (int y = 220; y >= 60; y -= 40) {
            QTest::qWait(10);
            QTest::touchEvent(viewport, m_device).move(0, QPoint(30, y), viewport);
        }
        QTest::touchEvent(viewport, m_device).release(0, QPoint(30, 60), viewport);
    }

    QTouchDevice *m_device = QTest::createTouchDevice();
    std::unique_ptr<QListWidget> m_list;
};

TOUCH_TEST_MAIN(TestSwipeScroller)
#include "tst_swipescroller.moc"
