/*
 * Checks an object that watches the window of a widget and announces its orientation, and a helper
 * that looks this object up from deeper in the widget tree. The watcher is a direct child of a
 * widget and does its first announcement within start(), so whether a spy is made before or after
 * that call decides what it counts. Changes of the native or top-level window are seen through the
 * debug messages they log.
 */
#include "gui/dynamicorientation.h"
#include "support/messagelog.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

// Compares only the start of each message, so any details that follow the fixed words don't
// matter.
int countStartingWith(const QStringList &messages, const QString &start)
{
    int count = 0;
    for (const QString &message : messages)
        count += message.startsWith(start) ? 1 : 0;
    return count;
}

// A window whose native window a test can replace.
struct RecreatableWidget : QWidget
{
    using QWidget::create;
    using QWidget::destroy;
};

} // namespace

class TestDynamicOrientation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The spies store the signal's argument as a QVariant, which needs the type to be registered
    // before the first test.
    void initTestCase() { qRegisterMetaType<Qt::ScreenOrientation>(); }

    void firstOrientationIsAnnouncedInsideStart()
    {
        QWidget window;
        auto *orientation = new DynamicOrientation(&window);
        // Connected before start(), or the announcement made within that call would be missed.
        QSignalSpy relayouts(orientation, &DynamicOrientation::relayout);
        orientation->start(&window);

        // The offscreen screen is wider than high.
        QCOMPARE(relayouts.count(), 1);
        QCOMPARE(
            relayouts.first().first().value<Qt::ScreenOrientation>(), Qt::LandscapeOrientation);
        QCOMPARE(orientation->orientation(), Qt::LandscapeOrientation);
        QVERIFY(!orientation->isPortrait());
    }

    void eachChangeIsAnnouncedOnce()
    {
        QWidget window;
        auto *orientation = new DynamicOrientation(&window);
        orientation->start(&window);
        // Created after start(), so the first announcement is left out of the list.
        QSignalSpy relayouts(orientation, &DynamicOrientation::relayout);

        orientation->toggle();
        QVERIFY(orientation->isPortrait());
        orientation->setOrientation(Qt::InvertedPortraitOrientation);
        QVERIFY(orientation->isPortrait());
        // Repeats the current value and must stay silent. The four calls thus give three signals:
        // portrait, inverted portrait, landscape.
        orientation->setOrientation(Qt::InvertedPortraitOrientation);
        orientation->toggle();

        QList<Qt::ScreenOrientation> seen;
        for (const QList<QVariant> &args : relayouts)
            seen << args.first().value<Qt::ScreenOrientation>();
        const QList<Qt::ScreenOrientation> expected { Qt::PortraitOrientation,
            Qt::InvertedPortraitOrientation, Qt::LandscapeOrientation };
        QCOMPARE(seen, expected);
    }

    void newNativeWindowIsFollowed()
    {
        RecreatableWidget window;
        auto *orientation = new DynamicOrientation(&window);
        orientation->start(&window);
        QWindow *first = window.windowHandle();
        QVERIFY(first);

        // Logging begins after start(), whose own messages would otherwise be counted too.
        support::MessageLog log;
        window.destroy();
        window.create();
        QVERIFY(window.windowHandle());
        QVERIFY(window.windowHandle() != first);
        QCOMPARE(countStartingWith(log.messages(), "debug: [dor] New QWindow"), 1);
        // The new native window is on the same screen, so no change of screen may be reported.
        QCOMPARE(countStartingWith(log.messages(), "debug: [dor] New QScreen"), 0);
    }

    void newTopLevelWidgetIsFollowed()
    {
        QWidget first;
        QWidget second;
        auto *panel = new QWidget(&first);
        auto *orientation = new DynamicOrientation(panel);
        orientation->start(panel);

        support::MessageLog log;
        // The watcher moves along with its parent, the panel, and must notice that both the
        // top-level widget and its native window are others now.
        panel->setParent(&second);
        QCOMPARE(countStartingWith(log.messages(), "debug: [dor] New window widget"), 1);
        QCOMPARE(countStartingWith(log.messages(), "debug: [dor] New QWindow"), 1);
    }

    void findLooksAtDirectChildrenOnly()
    {
        QWidget window;
        auto *orientation = new DynamicOrientation(&window);
        auto *panel = new QWidget(&window);
        // One level too deep: the panel's direct child is a plain QObject that holds the watcher,
        // so searching the panel finds nothing.
        new DynamicOrientation(new QObject(panel));

        QCOMPARE(DynamicOrientation::find(&window), orientation);
        QCOMPARE(DynamicOrientation::find(panel), nullptr);
        QCOMPARE(DynamicOrientation::find(qApp), nullptr);
    }

    void childAsksTheNearestAbove()
    {
        QWidget window;
        auto *orientation = new DynamicOrientation(&window);
        orientation->start(&window);
        // Two levels below the window, so the lookup has to climb past a widget that has no
        // watcher.
        auto *panel = new QWidget(new QWidget(&window));
        DynamicOrientationChild child;
        child.attach(panel);

        QVERIFY(!child.isPortrait());
        // The child isn't attached again, so it must ask the watcher anew and not keep an old
        // answer.
        orientation->toggle();
        QVERIFY(child.isPortrait());
    }

    // With no watcher above, the answer falls back to landscape.
    void childOutsideTheMainWindowIsLandscape()
    {
        QWidget loose;
        DynamicOrientationChild child;
        child.attach(&loose);
        QVERIFY(!child.isPortrait());
    }
};

QTEST_MAIN(TestDynamicOrientation)
#include "tst_dynamicorientation.moc"
