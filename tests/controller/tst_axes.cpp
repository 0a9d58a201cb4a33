/*
 * Checks how the six axes take their type, units and maximum travel from a Config that they reach
 * through a CncDataProvider. Machine bundles a filled Config with a registry that points to it,
 * and tests build Axes on that registry. They then change the Config with set or merge, or
 * register another one, and watch the signals and warnings that follow. Bit n of the rotary bitmap
 * belongs to the axis with id n, so 1 stands for X and 8 for A.
 */
#include "controller/axes.h"
#include "controller/cncdataprovider.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "support/messagelog.h"
#include "support/signalrecorder.h"
#include "support/vectorstring.h"

#include <QSignalSpy>
#include <QtTest>

using controller::Axes;
using controller::Axis;
using controller::AxisId;
using controller::CncDataProvider;
using controller::config::Config;
using controller::config::ConfigKeys;

namespace {

// A registry whose configuration holds what the axes read.
struct Machine
{
    // The values are given as text, as a controller reply would hold them. With the default bitmap
    // of 0 all six axes are linear.
    explicit Machine(int rotaryBitmap = 0)
        : config(false, nullptr,
            { { ConfigKeys::ROTARY_AXIS_BITMAP, QString::number(rotaryBitmap) },
                { ConfigKeys::MAX_TRAVEL_VALUE_X, "1015.000000" },
                { ConfigKeys::MAX_TRAVEL_VALUE_A, "360.000000" },
                { ConfigKeys::HOMING_ENABLE, "13" } })
    {
        registry.setObject(registry.config, &config);
    }

    // Declared before the registry, so it is destroyed after it and the pointer given to the
    // registry stays good for the registry's whole life.
    Config config;
    CncDataProvider registry;
};

// Keeps the order of the list, so a comparison checks the order of the axes as well.
QStringList names(const QList<Axis *> &axes)
{
    QStringList result;
    for (const Axis *axis : axes)
        result.append(axis->name());
    return result;
}

} // namespace

class TestAxes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void axisIdFromText_data();
    void axisIdFromText();
    void sixAxesWithXYZEnabled();
    void typeFollowsRotaryBitmap_data();
    void typeFollowsRotaryBitmap();
    void bitmapChangeSignalsOnlyTheAxesItTurns();
    void differenceWrapsRotaryAxes_data();
    void differenceWrapsRotaryAxes();
    void settersSignalOnlyRealChanges();
    void axisWithoutConfigurationStaysLinear();
    void replyWithoutRotaryBitmapLeavesAxesLinear();
    void missingMaxTravelKeepsTheLastValue();
    void followsTheConfigurationItWatches();
};

// The match is exact: another case, a scope or a leading space makes axisIdFromString return -1.
// For the same texts toAxisId returns the fallback passed to it, here Z.
void TestAxes::axisIdFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("orFallback");
    QTest::newRow("X") << "X" << 0 << 0;
    QTest::newRow("C") << "C" << 5 << 5;
    QTest::newRow("lower case") << "x" << -1 << int(controller::Z);
    QTest::newRow("scoped name") << "controller::X" << -1 << int(controller::Z);
    QTest::newRow("padded") << " A" << -1 << int(controller::Z);
    QTest::newRow("empty") << "" << -1 << int(controller::Z);
}

void TestAxes::axisIdFromText()
{
    QFETCH(QString, text);
    QFETCH(int, id);
    QFETCH(int, orFallback);
    QCOMPARE(controller::axisIdFromString(text), id);
    QCOMPARE(int(controller::toAxisId(text, controller::Z)), orFallback);
}

void TestAxes::sixAxesWithXYZEnabled()
{
    // 8 is bit 3, so A is rotary and reports "deg" while X reports "mm".
    Machine machine(8);
    const Axes axes(&machine.registry);

    const QList<Axis *> all { axes.x(), axes.y(), axes.z(), axes.a(), axes.b(), axes.c() };
    QCOMPARE(names(all), QStringList({ "X", "Y", "Z", "A", "B", "C" }));
    for (int i = 0; i < all.size(); ++i) {
        QCOMPARE(axes.at(i), all.at(i));
        QCOMPARE(int(all.at(i)->id()), i);
        // X, Y and Z (ids 0 to 2) start enabled, A, B and C disabled.
        QCOMPARE(all.at(i)->isEnabled(), i < 3);
        QCOMPARE(all.at(i)->parent(), &axes);
    }
    // An index past either end gives null, so callers of at() can probe without checking the range
    // first.
    QCOMPARE(axes.at(6), nullptr);
    QCOMPARE(axes.at(-1), nullptr);
    QCOMPARE(axes.byName(QStringLiteral("B")), axes.b());
    QCOMPARE(axes.byName(QStringLiteral("x")), nullptr);

    QCOMPARE(axes.x()->unitsText(), QStringLiteral("mm"));
    QCOMPARE(axes.a()->unitsText(), QStringLiteral("deg"));
    QCOMPARE(axes.x()->maxTravel(), 1015.0);
    QCOMPARE(axes.a()->maxTravel(), 360.0);
}

void TestAxes::typeFollowsRotaryBitmap_data()
{
    QTest::addColumn<int>("bitmap");
    QTest::addColumn<QStringList>("rotary");
    QTest::newRow("A") << 8 << QStringList { "A" };
    QTest::newRow("none") << 0 << QStringList {};
    // 56 is 8 + 16 + 32, which are bits 3, 4 and 5.
    QTest::newRow("A, B and C") << 56 << QStringList { "A", "B", "C" };
    // 0x41 is 64 + 1. Bit 0 turns X, and bit 6 has no axis and must be ignored.
    QTest::newRow("bits above C ignored") << 0x41 << QStringList { "X" };
}

void TestAxes::typeFollowsRotaryBitmap()
{
    QFETCH(int, bitmap);
    QFETCH(QStringList, rotary);
    Machine machine(bitmap);
    const Axes axes(&machine.registry);
    QCOMPARE(names(axes.rotaryAxes()), rotary);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(axes.at(i)->isLinear(), !rotary.contains(axes.at(i)->name()));
}

void TestAxes::bitmapChangeSignalsOnlyTheAxesItTurns()
{
    Machine machine(0);
    Axes axes(&machine.registry);
    QSignalSpy axesSpy(&axes, &Axes::changed);
    support::SignalRecorder aSignals(axes.a());
    support::SignalRecorder xSignals(axes.x());

    // The axes do not depend on this key, so changing it must not make Axes signal.
    machine.config.set(ConfigKeys::HOMING_ENABLE, 1);
    QCOMPARE(axesSpy.count(), 0);

    // Going from 0 to 8 flips bit 3 alone. Axes signals once with A as the argument, A itself
    // emits changed and typeChanged, and X stays silent.
    machine.config.set(ConfigKeys::ROTARY_AXIS_BITMAP, 8);
    QCOMPARE(axesSpy.count(), 1);
    QCOMPARE(axesSpy.at(0).at(0).value<Axis *>(), axes.a());
    QCOMPARE(aSignals.names(), QStringList({ "changed", "typeChanged" }));
    QCOMPARE(xSignals.names(), QStringList());
    QVERIFY(axes.a()->isRotary());

    // A merge from the controller that turns A back and B on.
    const Config read(QStringList { QStringLiteral("$376=16") });
    machine.config.merge(read, true);
    // Going from 8 to 16 clears bit 3 and sets bit 4. Two axes change, so the count rises from 1
    // to 3.
    QCOMPARE(axesSpy.count(), 3);
    QCOMPARE(names(axes.rotaryAxes()), QStringList { "B" });
}

// The plain difference is a - b. A rotary axis wraps it into the range from 0 up to but not
// including 360: 10 - 350 = -340 becomes 20, and 725 - 0 loses two full turns and becomes 5.
void TestAxes::differenceWrapsRotaryAxes_data()
{
    QTest::addColumn<float>("a");
    QTest::addColumn<float>("b");
    QTest::addColumn<float>("linear");
    QTest::addColumn<float>("rotary");
    QTest::newRow("across zero") << 10.0f << 350.0f << -340.0f << 20.0f;
    QTest::newRow("plain") << 350.0f << 10.0f << 340.0f << 340.0f;
    QTest::newRow("full turns") << 725.0f << 0.0f << 725.0f << 5.0f;
    // The difference is about -0.000001. Floats near 360 lie about 0.00003 apart, so adding 360
    // would round to exactly 360 and leave the range. The result has to be 0 instead.
    QTest::newRow("just below zero rounds to zero") << 10.0f << 10.000001f << -0.000001f << 0.0f;
}

void TestAxes::differenceWrapsRotaryAxes()
{
    QFETCH(float, a);
    QFETCH(float, b);
    QFETCH(float, linear);
    QFETCH(float, rotary);
    Machine machine(8);
    const Axes axes(&machine.registry);

    // All six components get the same input and only A is rotary, so one result shows both rules
    // side by side.
    const Vector6D position(a, a, a, a, a, a);
    const Vector6D offset(b, b, b, b, b, b);
    const Vector6D expected(linear, linear, linear, rotary, linear, linear);
    const Vector6D result = axes.difference(position, offset);
    QCOMPARE(result, expected);
    QVERIFY(result[controller::A] >= 0.0f && result[controller::A] < 360.0f);
}

void TestAxes::settersSignalOnlyRealChanges()
{
    Machine machine;
    Axes axes(&machine.registry);
    Axis *a = axes.a();
    QSignalSpy axesSpy(&axes, &Axes::changed);
    QSignalSpy spy(a, &Axis::changed);

    // None of these calls changes anything: A starts disabled and without a linked axis, and 5e-8
    // is too small a step from its starting vector to count.
    a->setEnabled(false);
    a->setRotationVector(0.0f, 0.0f, 5e-8f);
    a->setLinkedAxis(nullptr);
    QCOMPARE(spy.count(), 0);

    a->setEnabled(true);
    a->setRotationVector(1.0f, 0.0f, 0.0f);
    a->setRotationVector(1.0f, 0.0f, 0.0f);
    a->setLinkedAxis(axes.x());
    a->setLinkedAxis(axes.x());
    // Five calls make three real changes, to the enabled state, the vector and the link. The two
    // repeats are silent, and Axes passes on one signal for each change of A.
    QCOMPARE(spy.count(), 3);
    QCOMPARE(axesSpy.count(), 3);
    QCOMPARE(a->rotationVector(), Vector3D(1, 0, 0));
    QCOMPARE(a->linkedAxis(), axes.x());
}

void TestAxes::axisWithoutConfigurationStaysLinear()
{
    CncDataProvider registry;
    // Created before the axis, so a warning given during construction is caught too. One warning
    // is expected in all, although maxTravel is read without a configuration as well.
    support::MessageLog log;
    const Axis axis(controller::A, &registry);
    QVERIFY(axis.isLinear());
    QCOMPARE(axis.maxTravel(), 0.0);
    QCOMPARE(log.warnings(),
        QStringList(QStringLiteral("[config] Axis \"A\" has no configuration to follow")));
}

void TestAxes::replyWithoutRotaryBitmapLeavesAxesLinear()
{
    // An older firmware's "$$" reply: travels, but no $376.
    support::MessageLog log;
    Config reply(QStringList { QStringLiteral("$$"), QStringLiteral("$130=1015.000"),
        QStringLiteral("$110=12000.000"), QStringLiteral("ok") });
    CncDataProvider registry;
    registry.setObject(registry.config, &reply);
    // Drops whatever was logged while the reply was parsed and registered, leaving the warnings of
    // the axes alone.
    log.clear();

    const Axes axes(&registry);
    QCOMPARE(names(axes.rotaryAxes()), QStringList());
    for (int i = 0; i < 6; ++i)
        QVERIFY(axes.at(i)->isLinear());
    QVERIFY(axes.x()->isEnabled());
    QCOMPARE(axes.x()->maxTravel(), 1015.0);
    // One warning per axis, in id order. No travel is reported missing, although the reply holds
    // only $130, because the test reads the travel of X alone.
    QStringList expected;
    for (const char *name : { "X", "Y", "Z", "A", "B", "C" })
        expected << QStringLiteral("[config] Axis \"%1\" has no $376 to read its type from")
                        .arg(QLatin1String(name));
    QCOMPARE(log.warnings(), expected);

    // Other keys changing later leave the axes as they are, and quiet.
    log.clear();
    reply.set(ConfigKeys::MAX_TRAVEL_VALUE_X, 800.0);
    QCOMPARE(log.warnings(), QStringList());
    QCOMPARE(names(axes.rotaryAxes()), QStringList());
}

void TestAxes::missingMaxTravelKeepsTheLastValue()
{
    Machine machine(0);
    const Axes axes(&machine.registry);
    // Makes sure X has read 1015 from the first configuration before that one is replaced.
    QCOMPARE(axes.x()->maxTravel(), 1015.0);
    // Holds a travel for Y but none for X.
    Config older(false, nullptr, { { ConfigKeys::MAX_TRAVEL_VALUE_Y, QStringLiteral("700.000") } });
    machine.registry.setObject(machine.registry.config, &older);
    support::MessageLog log;

    QCOMPARE(axes.x()->maxTravel(), 1015.0);
    // The second read returns the kept value again and must not repeat the warning.
    QCOMPARE(axes.x()->maxTravel(), 1015.0);
    // Y's travel comes from the newly registered configuration, so maxTravel follows the registry.
    // The axis type behaves differently, see followsTheConfigurationItWatches.
    QCOMPARE(axes.y()->maxTravel(), 700.0);
    QCOMPARE(log.warnings(),
        QStringList(
            QStringLiteral("[config] Axis \"X\" has no $130 to read its maximum travel from")));
}

void TestAxes::followsTheConfigurationItWatches()
{
    Machine machine(0);
    Axes axes(&machine.registry);
    // The bitmap here is 0, so an axis that read its type from the registry would stay linear when
    // the watched configuration changes to 1.
    Config other(false, nullptr, { { ConfigKeys::ROTARY_AXIS_BITMAP, QStringLiteral("0") } });
    machine.registry.setObject(machine.registry.config, &other);

    // A change of the watched configuration is read from that one, even when
    // the registry holds another by now, or none.
    machine.config.set(ConfigKeys::ROTARY_AXIS_BITMAP, 1);
    QVERIFY(axes.x()->isRotary());
    // The template argument is spelled out because nullptr carries no type to deduce it from.
    machine.registry.setObject<Config>(machine.registry.config, nullptr);
    machine.config.set(ConfigKeys::ROTARY_AXIS_BITMAP, 0);
    QVERIFY(axes.x()->isLinear());
}

QTEST_GUILESS_MAIN(TestAxes)
#include "tst_axes.moc"
