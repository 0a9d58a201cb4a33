/*
 * Checks how the signed corner of a machine's working box is derived from configuration values and
 * kept current. The tests build a Config in memory, attach a ConfigBoundsTracker to it and compare
 * machineBounds() with literal vectors, mostly after changing keys through set, merge or
 * setToolMode. Where signals matter, a QSignalSpy is connected after the tracker is constructed,
 * so it counts just the moves that follow. The tracker is a child of its Config and is not deleted
 * by hand.
 */
#include "controller/config/config.h"
#include "controller/config/configboundstracker.h"
#include "controller/config/configchangescope.h"
#include "controller/config/configkeys.h"
#include "support/messagelog.h"
#include "support/vectorstring.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using controller::Tool;
using controller::config::Config;
using controller::config::ConfigBoundsTracker;
using controller::config::ConfigKeys;

namespace {

// The keys the bounds are made of, with the example machine's travels.
std::unique_ptr<Config> machineConfig(int homingInvert = 3, Tool::ToolType mode = Tool::Milling)
{
    return std::make_unique<Config>(false, nullptr,
        Config::Values { { ConfigKeys::HOMING_ENABLE, "13" },
            { ConfigKeys::HOMING_DIRECTION_INVERT, QString::number(homingInvert) },
            { ConfigKeys::TOOL_MODE, QString::number(int(mode)) },
            { ConfigKeys::MAX_TRAVEL_VALUE_X, "1015.000000" },
            { ConfigKeys::MAX_TRAVEL_VALUE_Y, "1220.000000" },
            { ConfigKeys::MAX_TRAVEL_VALUE_Z, "90.000000" } });
}

// Reads the first argument of the emission at index, which must be below spy.count(), so callers
// compare the count first.
Vector3D boundsIn(const QSignalSpy &spy, int index = 0)
{
    return spy.at(index).at(0).value<Vector3D>();
}

} // namespace

class TestConfigBoundsTracker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boundsFromTravelsAndHomingDirections_data();
    void boundsFromTravelsAndHomingDirections();
    void followsOnlyTheKeysOfTheBounds();
    void signalsOnlyARealMove();
    void missingKeyKeepsTheLastBounds();
    void goesWithItsConfiguration();
};

void TestConfigBoundsTracker::boundsFromTravelsAndHomingDirections_data()
{
    QTest::addColumn<int>("homingInvert");
    QTest::addColumn<int>("toolMode");
    QTest::addColumn<Vector3D>("bounds");
    // Bits 0, 1 and 2 of the mask belong to X, Y and Z: a set bit makes the travel positive, a
    // clear one negative. Here 3 is binary 011, so X and Y are positive and Z is -90.
    QTest::newRow("X and Y inverted") << 3 << int(Tool::Milling) << Vector3D(1015, 1220, -90);
    // Y is 0 although its bit is set: the tool mode outweighs both travel and mask.
    QTest::newRow("lathe has no Y") << 3 << int(Tool::Lathe) << Vector3D(1015, 0, -90);
    QTest::newRow("none inverted") << 0 << int(Tool::Milling) << Vector3D(-1015, -1220, -90);
    QTest::newRow("only Z inverted") << 4 << int(Tool::Plasma) << Vector3D(-1015, -1220, 90);
    // 0x3A is binary 111010. Its low three bits are 010, so only Y turns positive.
    QTest::newRow("bits above Z ignored") << 0x3A << int(Tool::Laser) << Vector3D(-1015, 1220, -90);
}

void TestConfigBoundsTracker::boundsFromTravelsAndHomingDirections()
{
    QFETCH(int, homingInvert);
    QFETCH(int, toolMode);
    QFETCH(Vector3D, bounds);

    const auto config = machineConfig(homingInvert, Tool::ToolType(toolMode));
    const auto *tracker = new ConfigBoundsTracker(config.get());
    QCOMPARE(tracker->machineBounds(), bounds);

    // The same bounds reached through changes of the configuration.
    const auto other = machineConfig(0, Tool::Milling);
    // The follower starts from mask 0 in milling mode, so in the rows with other values the merge
    // has to carry it to the expected corner.
    auto *follower = new ConfigBoundsTracker(other.get());
    other->merge(*config, true);
    QCOMPARE(follower->machineBounds(), bounds);
}

void TestConfigBoundsTracker::followsOnlyTheKeysOfTheBounds()
{
    const auto config = machineConfig();
    auto *tracker = new ConfigBoundsTracker(config.get());
    QSignalSpy spy(tracker, &ConfigBoundsTracker::machineBoundsChanged);

    // The key is part of the configuration but not of the box, so going from 13 to 1 must stay
    // silent.
    config->set(ConfigKeys::HOMING_ENABLE, 1);
    QCOMPARE(spy.count(), 0);

    config->set(ConfigKeys::MAX_TRAVEL_VALUE_Y, 500.0);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(boundsIn(spy), Vector3D(1015, 500, -90));

    // 7 adds bit 2 to the earlier 3: X and Y keep their sign, Z flips from -90 to 90.
    config->set(ConfigKeys::HOMING_DIRECTION_INVERT, 7);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(boundsIn(spy, 1), Vector3D(1015, 500, 90));

    config->setToolMode(Tool::Lathe);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(boundsIn(spy, 2), Vector3D(1015, 0, 90));
    QCOMPARE(tracker->machineBounds(), Vector3D(1015, 0, 90));
}

void TestConfigBoundsTracker::signalsOnlyARealMove()
{
    const auto config = machineConfig();
    auto *tracker = new ConfigBoundsTracker(config.get());
    QSignalSpy spy(tracker, &ConfigBoundsTracker::machineBoundsChanged);

    // Milling to plasma leaves the box as it is.
    config->setToolMode(Tool::Plasma);
    QCOMPARE(spy.count(), 0);

    // One batch of changes moves the corner once.
    {
        // The inner block matters: the signal comes when the scope is destroyed, before the count
        // below. Without the scope the first write would already report an intermediate corner of
        // (800, 1220, -90).
        controller::config::ConfigChangeScope scope(config.get());
        config->set(ConfigKeys::MAX_TRAVEL_VALUE_X, 800.0);
        config->set(ConfigKeys::MAX_TRAVEL_VALUE_Z, 100.0);
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(boundsIn(spy), Vector3D(800, 1220, -100));
}

void TestConfigBoundsTracker::missingKeyKeepsTheLastBounds()
{
    const QString failed
        = QStringLiteral("[config] Machine bounds keep their last value: key does not exist");
    // A "$$" reply without $23: built inside signal handling, so nothing may
    // escape the constructor.
    support::MessageLog log;
    Config reply(QStringList { QStringLiteral("$130=1015.000"), QStringLiteral("$131=1220.000"),
        QStringLiteral("$132=90.000"), QStringLiteral("$32=0"), QStringLiteral("ok") });
    // Drops whatever reading the reply logged, so the comparison below sees the tracker's own
    // warnings.
    log.clear();
    auto *tracker = new ConfigBoundsTracker(&reply);
    QCOMPARE(tracker->machineBounds(), Vector3D());
    QCOMPARE(log.warnings(), QStringList(failed));

    // A change that reaches the tracker through the signal fails the same
    // way, once, and moves nothing.
    QSignalSpy spy(tracker, &ConfigBoundsTracker::machineBoundsChanged);
    log.clear();
    reply.set(ConfigKeys::MAX_TRAVEL_VALUE_X, 800.0);
    QCOMPARE(log.warnings(), QStringList(failed));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(tracker->machineBounds(), Vector3D());
}

void TestConfigBoundsTracker::goesWithItsConfiguration()
{
    auto config = machineConfig();
    // QPointer turns null when its object is destroyed, which lets the test see the deletion
    // without touching freed memory.
    QPointer<ConfigBoundsTracker> tracker = new ConfigBoundsTracker(config.get());
    QCOMPARE(tracker->parent(), config.get());
    config.reset();
    QVERIFY(tracker.isNull());
}

QTEST_GUILESS_MAIN(TestConfigBoundsTracker)
#include "tst_configboundstracker.moc"
