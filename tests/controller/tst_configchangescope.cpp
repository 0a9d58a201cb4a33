/*
 * Pins down how ConfigChangeScope gathers writes to a Config into one changed signal. Opening a
 * scope switches tracking off, so that set() stores silently; its end switches tracking on and
 * emits the difference from the values at opening, if there is one. The tests put scopes in inner
 * blocks so that the destructor runs before the final signal count is read.
 */
#include "controller/config/config.h"
#include "controller/config/configchangescope.h"

#include <QSignalSpy>
#include <QtTest>

#include <stdexcept>

using controller::config::Config;
using controller::config::ConfigChangeScope;
using Values = Config::Values;

namespace {

const Values startValues = { { 20, "0" }, { 21, "1" }, { 110, "500.000" } };

Values differenceValues(const QSignalSpy &spy, int index = 0)
{
    return spy.at(index).at(0).value<Config::SPtr>()->values();
}

} // namespace

class TestConfigChangeScope : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesInOneScopeEmitOnce();
    void noRealChangeEmitsNothing();
    void keyAddedInScopeIsNotReported();
    void innerScopeEndSwitchesTrackingOn();
    void receiverWritesGetTheirOwnSignal();
    void scopeEndsWhenAWriteThrows();
};

void TestConfigChangeScope::writesInOneScopeEmitOnce()
{
    Config config(false, nullptr, startValues);
    QSignalSpy spy(&config, &Config::changed);
    {
        ConfigChangeScope scope(&config);
        QVERIFY(!config.isTracking());
        config.set(20, 1);
        config.set(110, 750.5);
        QCOMPARE(spy.count(), 0);
    }
    QVERIFY(config.isTracking());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(differenceValues(spy), (Values { { 20, "1" }, { 110, "750.500000" } }));
    QVERIFY(!spy.at(0).at(0).value<Config::SPtr>()->isFromController());
}

void TestConfigChangeScope::noRealChangeEmitsNothing()
{
    Config config(false, nullptr, startValues);
    QSignalSpy spy(&config, &Config::changed);
    {
        ConfigChangeScope empty(&config);
    }
    {
        ConfigChangeScope scope(&config);
        // Key 20 goes 0, 5, 0, and 110 gets the number it had, though a set writes six decimals
        // where the start text has three. What counts is the net change between opening and end,
        // not each write.
        config.set(20, 5);
        config.set(20, 0);
        config.set(110, 500.0);
    }
    QCOMPARE(spy.count(), 0);
    QVERIFY(config.isTracking());
}

void TestConfigChangeScope::keyAddedInScopeIsNotReported()
{
    Config config(false, nullptr, startValues);
    QSignalSpy spy(&config, &Config::changed);
    {
        ConfigChangeScope scope(&config);
        // Key 22 is not in startValues. It is stored, but the difference covers keys that were
        // present at opening.
        config.set(22, 1);
        config.set(21, 0);
    }
    QCOMPARE(config.text(22), QStringLiteral("1"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(differenceValues(spy), (Values { { 21, "0" } }));
}

void TestConfigChangeScope::innerScopeEndSwitchesTrackingOn()
{
    Config config(false, nullptr, startValues);
    QSignalSpy spy(&config, &Config::changed);
    {
        ConfigChangeScope outer(&config);
        config.set(20, 1);
        {
            // The inner scope compares with values taken after key 20 was written, so its end
            // reports 21 alone. It also switches tracking on without regard to the outer scope.
            ConfigChangeScope inner(&config);
            config.set(21, 0);
        }
        QVERIFY(config.isTracking());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(differenceValues(spy), (Values { { 21, "0" } }));
        // Tracking is on again, so this write reports at once.
        config.set(110, 600.0);
        QCOMPARE(spy.count(), 2);
    }
    // The outer end reports everything since it opened, reported or not.
    QCOMPARE(spy.count(), 3);
    QCOMPARE(
        differenceValues(spy, 2), (Values { { 20, "1" }, { 21, "0" }, { 110, "600.000000" } }));
}

void TestConfigChangeScope::receiverWritesGetTheirOwnSignal()
{
    Config config(false, nullptr, startValues);
    QSignalSpy spy(&config, &Config::changed);
    QList<bool> trackingSeen;
    connect(&config, &Config::changed, this, [&](const Config::SPtr &difference) {
        trackingSeen.append(config.isTracking());
        // The guard ends the recursion: the nested signal carries key 21 alone, so the receiver
        // writes nothing more.
        if (difference->contains(20))
            config.set(21, 0);
    });
    config.set(20, 1);
    QCOMPARE(trackingSeen, (QList<bool> { true, true }));
    QCOMPARE(spy.count(), 2);
    // The spy was connected before the lambda and slots run in order of connection, so the outer
    // signal is recorded before the nested one.
    QCOMPARE(differenceValues(spy, 0), (Values { { 20, "1" } }));
    QCOMPARE(differenceValues(spy, 1), (Values { { 21, "0" } }));
}

void TestConfigChangeScope::scopeEndsWhenAWriteThrows()
{
    Config config(false, nullptr, startValues);
    QSignalSpy spy(&config, &Config::changed);
    try {
        ConfigChangeScope scope(&config);
        config.set(20, 1);
        // The argument is evaluated first and throws for the unknown key 999, so 21 is never
        // written. Unwinding destroys the scope, which still reports the write to 20.
        config.set(21, config.value<int>(999));
    } catch (const std::runtime_error &) { }
    QVERIFY(config.isTracking());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(differenceValues(spy), (Values { { 20, "1" } }));
}

QTEST_GUILESS_MAIN(TestConfigChangeScope)
#include "tst_configchangescope.moc"
