/*
 * Turns the signals of a hand wheel into lines of text and compares them for its two modes. In
 * step mode each jog() gives one step signal. In continuous mode the first jog() starts a jog,
 * later ones in the same direction on the same axis continue it, and a stop follows when the wheel
 * rests, turns back, changes axis or leaves the mode. Tests let pending timers run before the
 * final comparison, so that a surplus stop would be seen.
 */
#include "input/remote_control/handwheeljog.h"

#include "support/eventloop.h"

#include <QSignalSpy>
#include <QtTest>

using namespace remote_control;

namespace {

// The wheel's signals as "step X 3", "start X 3", "continue X 2", "stop X 4".
class JogLog : public QObject
{
public:
    explicit JogLog(HandWheelJog *wheel)
    {
        // Makes one slot per signal. Only the pointer to the word is kept, which is fine for
        // string literals, as they live as long as the program.
        const auto note = [this](const char *what) {
            return [this, what](Axis axis, int value) {
                // The axis picks its letter by index, so it must lie between 0 and 5.
                entries.append(QStringLiteral("%1 %2 %3")
                                   .arg(QLatin1String(what))
                                   .arg(QChar("XYZABC"[axis]))
                                   .arg(value));
            };
        };
        connect(wheel, &HandWheelJog::stepJog, this, note("step"));
        connect(wheel, &HandWheelJog::continuousJogStarted, this, note("start"));
        connect(wheel, &HandWheelJog::continuousJogContinue, this, note("continue"));
        connect(wheel, &HandWheelJog::continuousJogStopped, this, note("stop"));
    }
    QStringList entries;
};

struct WheelEvent
{
    Axis axis;
    int value;
};

} // namespace

// Needed to pass the list through a test table; it has to follow the struct and stand outside the
// namespace.
Q_DECLARE_METATYPE(QList<WheelEvent>)

class TestHandWheelJog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stepModeUsesNoTimer();
    void continuousJogs_data();
    void continuousJogs();
    void switchingToStepEndsARunningJog();
};

void TestHandWheelJog::stepModeUsesNoTimer()
{
    HandWheelJog wheel;
    JogLog log(&wheel);
    wheel.jog(X, 3);
    wheel.jog(Z, -2);
    QVERIFY(support::passTimersDueWithin(250));
    QCOMPARE(log.entries, (QStringList { "step X 3", "step Z -2" }));
}

void TestHandWheelJog::continuousJogs_data()
{
    QTest::addColumn<QList<WheelEvent>>("events");
    QTest::addColumn<QStringList>("expected");
    // The stop repeats the value of the last jog, here 4, not the one that started it.
    QTest::newRow("one direction") << QList<WheelEvent> { { X, 3 }, { X, 2 },
        { X, 4 } } << QStringList { "start X 3", "continue X 2", "continue X 4", "stop X 4" };
    // The change of sign first stops the running jog with its own last value, 3, and then starts
    // the new one.
    QTest::newRow("reversal") << QList<WheelEvent> { { X, 3 }, { X, -1 } }
                              << QStringList { "start X 3", "stop X 3", "start X -1", "stop X -1" };
    QTest::newRow("other axis") << QList<WheelEvent> { { X, 3 }, { Y, 3 } }
                                << QStringList { "start X 3", "stop X 3", "start Y 3", "stop Y 3" };
    // 0 followed by 2 is one direction, so the second event continues the jog instead of
    // restarting it.
    QTest::newRow("zero counts as positive") << QList<WheelEvent> { { B, 0 },
        { B, 2 } } << QStringList { "start B 0", "continue B 2", "stop B 2" };
}

void TestHandWheelJog::continuousJogs()
{
    QFETCH(QList<WheelEvent>, events);
    QFETCH(QStringList, expected);

    HandWheelJog wheel;
    wheel.setContinuous(true);
    JogLog log(&wheel);
    QSignalSpy stopped(&wheel, &HandWheelJog::continuousJogStopped);
    for (const WheelEvent &event : events)
        wheel.jog(event.axis, event.value);
    // The last jog ends when the wheel has been still for the interval.
    QVERIFY(stopped.wait());
    QVERIFY(support::passTimersDueWithin(250));
    QCOMPARE(log.entries, expected);
}

void TestHandWheelJog::switchingToStepEndsARunningJog()
{
    HandWheelJog wheel;
    wheel.setContinuous(true);
    JogLog log(&wheel);
    wheel.jog(Y, 5);
    // Leaving continuous mode stops the jog within this call, with its last value 5; the
    // comparison below runs no event loop.
    wheel.setContinuous(false);
    QCOMPARE(log.entries, (QStringList { "start Y 5", "stop Y 5" }));
    QVERIFY(!wheel.isContinuous());
    // No second stop from the end timer, and steps from now on.
    QVERIFY(support::passTimersDueWithin(250));
    wheel.jog(Y, 1);
    QCOMPARE(log.entries, (QStringList { "start Y 5", "stop Y 5", "step Y 1" }));
}

QTEST_GUILESS_MAIN(TestHandWheelJog)
#include "tst_handwheeljog.moc"
