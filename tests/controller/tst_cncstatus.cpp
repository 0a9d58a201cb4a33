/*
 * Checks the live model of the controller, which is fed with "<...>" status reports through
 * handleResponseLine. A report updates state, pins, speeds and homing flags, and changes are
 * announced by signals, by log messages and by one gathered storage change from the event loop.
 * Two things can override the plain reading of reports: an alarm line holds the ALARM state until
 * a report shows it or it is released, and countPoll measures silence and marks homing cycles.
 * reset returns to the defaults and ends both the hold and the silence.
 */
#include "controller/status/cncstatus.h"
#include "controller/status/extentionstatus.h"
#include "controller/status/iostate.h"
#include "support/eventloop.h"
#include "support/signalrecorder.h"

#include <QMetaEnum>
#include <QSignalSpy>
#include <QtTest>

using controller::CncStatus;
using controller::DeviceStatus;

namespace {

// Where the silence in silenceIsCountedInPolls is counted from.
const QString sinceReport = QStringLiteral("a report");
const QString sinceReset = QStringLiteral("a reset");
const QString sinceHoming = QStringLiteral("a homing cycle's end");

} // namespace

class TestCncStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshObject();
    void statePredicates_data();
    void statePredicates();
    void pinPropertiesExistBeforeTheFirstReset();
    void resetReturnsToDefaultsQuietly();
    void resetAtDefaultsIsSilent();
    void setHomingSignalsOnlyNewPairs();
    void alarmLineHoldsUntilShownOrReleased_data();
    void alarmLineHoldsUntilShownOrReleased();
    void spindleSpeedText();
    void uptimeSignalCarriesTheValue();
    void reportGivesOneStorageChange();
    void changesAreLogged();
    void silenceIsCountedInPolls_data();
    void silenceIsCountedInPolls();
};

void TestCncStatus::freshObject()
{
    CncStatus status;
    QVERIFY(!status.isValid());
    QCOMPARE(status.status(), DeviceStatus::UNKNOWN);
    QVERIFY(status.isDesktopAppMode());
    QVERIFY(!status.isMobileAppMode());
    QCOMPARE(status.maxPlannerBlocksCount(), 15);
    QCOMPARE(status.maxBufferSize(), 0);
    QVERIFY(!status.isHomingDone());
    for (int axis = 0; axis < 6; ++axis)
        QVERIFY(!status.isAxisHomed(axis));
    QCOMPARE(status.extBoardStatus()->status(), int(DeviceStatus::DISCONECTED));
    // The cast selects AttributeStorage's own children(). The number is exact, so adding or
    // removing a child that exists from construction on needs a new value here.
    QCOMPARE(static_cast<const AttributeStorage &>(status).children().size(), 35);
}

void TestCncStatus::statePredicates_data()
{
    QTest::addColumn<QString>("state");
    // The names must stand in the order of the predicates list in statePredicates, because the two
    // lists are compared as a whole.
    QTest::addColumn<QStringList>("holding");

    QTest::newRow("Idle") << "Idle"
                          << QStringList { "valid", "idle", "notHold", "idleOrAlarm", "idleOrJog",
                                 "idleAlarmOrCheck" };
    QTest::newRow("Alarm") << "Alarm"
                           << QStringList { "valid", "alarm", "notHold", "idleOrAlarm",
                                  "idleAlarmOrCheck" };
    QTest::newRow("Check") << "Check"
                           << QStringList { "valid", "check", "notHold", "idleAlarmOrCheck" };
    QTest::newRow("Jog") << "Jog" << QStringList { "valid", "jog", "notHold", "idleOrJog" };
    QTest::newRow("Hold:0") << "Hold:0" << QStringList { "valid", "hold0", "hold", "holdOrQueue" };
    QTest::newRow("Hold:1") << "Hold:1" << QStringList { "valid", "hold1", "hold", "holdOrQueue" };
    // Queue is not a hold by itself, so notHold is true together with holdOrQueue.
    QTest::newRow("Queue") << "Queue" << QStringList { "valid", "notHold", "holdOrQueue" };
    QTest::newRow("Run") << "Run" << QStringList { "valid", "run", "notHold" };
    QTest::newRow("Home") << "Home" << QStringList { "valid", "home", "notHold" };
    // A door state is valid, but no predicate of its own is listed here; notHold is the other one
    // that applies.
    QTest::newRow("Door:2") << "Door:2" << QStringList { "valid", "notHold" };
}

void TestCncStatus::statePredicates()
{
    QFETCH(QString, state);
    QFETCH(QStringList, holding);

    CncStatus status;
    status.handleResponseLine(QStringLiteral("<%1>").arg(state));
    // All predicates are evaluated for each state, so one that is wrongly true fails the test just
    // like one that is missing.
    const QList<QPair<QString, bool>> predicates {
        { "valid", status.isValid() },
        { "idle", status.isIdle() },
        { "alarm", status.isAlarm() },
        { "run", status.isRun() },
        { "home", status.isHome() },
        { "hold0", status.isHold0() },
        { "hold1", status.isHold1() },
        { "check", status.isCheck() },
        { "jog", status.isJog() },
        { "hold", status.isHold() },
        { "notHold", status.isNotHold() },
        { "holdOrQueue", status.isHoldOrQueue() },
        { "idleOrAlarm", status.isIdleOrAlarm() },
        { "idleOrJog", status.isIdleOrJog() },
        { "idleAlarmOrCheck", status.isIdleAlarmOrCheck() },
    };
    QStringList actual;
    for (const auto &predicate : predicates) {
        if (predicate.second)
            actual.append(predicate.first);
    }
    QCOMPARE(actual, holding);
    QCOMPARE(status.statusName(), DeviceStatus::displayName(status.status()));
}

// A probe macro reads a triggered pin during the very first connection, long
// before a closed connection resets the model.
void TestCncStatus::pinPropertiesExistBeforeTheFirstReset()
{
    CncStatus status;
    // A property that does not exist would give an invalid QVariant, which is not equal to
    // QVariant(0). The check therefore shows that the property is there, not just that the pin is
    // off.
    QCOMPARE(status.inputs()->property("p"), QVariant(0));
    QCOMPARE(status.outputs()->property("o16"), QVariant(0));
    QCOMPARE(status.extBoardInputs()->property("i1"), QVariant(0));
    QCOMPARE(status.extBoardOutputs()->property("o1"), QVariant(0));

    // Pin letters arrive in capitals and are found under lower-case property names: P sets "p", M
    // sets "m", and I1 of the extension board sets "i1".
    status.handleResponseLine(QStringLiteral("<Idle|Pn:P|Op:M|Xi:I1|Xo:O1>"));
    QCOMPARE(status.inputs()->property("p"), QVariant(1));
    QCOMPARE(status.inputs()->property("x"), QVariant(0));
    QCOMPARE(status.outputs()->property("m"), QVariant(1));
    QCOMPARE(status.extBoardInputs()->property("i1"), QVariant(1));
    QCOMPARE(status.extBoardOutputs()->property("o1"), QVariant(1));

    // A report without pin fields means that no pin is triggered, so pins set by the previous
    // report have to fall back to 0.
    status.handleResponseLine(QStringLiteral("<Idle>"));
    QCOMPARE(status.inputs()->property("p"), QVariant(0));
    QCOMPARE(status.extBoardInputs()->property("i1"), QVariant(0));
}

void TestCncStatus::resetReturnsToDefaultsQuietly()
{
    CncStatus status;
    const QString line = QStringLiteral("<Idle|Bf:10,96|Pn:X|Op:S|Xs:Idle|Xi:I1|H:1,7|MPos:0,0,3>");
    status.handleResponseLine(line);
    QCOMPARE(status.maxBufferSize(), 96);
    // The position moves from 0,0,0 to 0,0,3. Z alone has changed, and its index is 2.
    QCOMPARE(status.movingAxis(), 2);

    support::SignalRecorder recorder(&status);
    // This has to come before reset(). Besides hiding the message, it makes the test fail if the
    // message never appears.
    QTest::ignoreMessage(QtDebugMsg, "[status] Status changed: \"UNKNOWN\"");
    status.reset();
    // Neither validity nor pins are announced by a reset.
    QCOMPARE(recorder.take(),
        (QStringList { "statusChanged", "machinePosChanged", "bufferSizeChanged",
            "freePlannerBlocksCountChanged", "maxBufferSizeChanged", "homingChanged" }));
    QVERIFY(!status.isValid());
    QCOMPARE(status.movingAxis(), 0);
    QCOMPARE(status.maxPlannerBlocksCount(), 15);
    QCOMPARE(status.inputs()->toString(), QString());
    QCOMPARE(status.outputs()->toString(), QString());
    QCOMPARE(status.extBoardInputs()->toString(), QString());
    // The reset leaves the extension board's state alone: it is still the Idle from "Xs:Idle" and
    // not the DISCONECTED of a fresh object. For this reason the repeated report at the end does
    // not announce it again.
    QCOMPARE(status.extBoardStatus()->status(), int(DeviceStatus::IDLE));
    QVERIFY(!status.isHomingDone());

    // The same report after a reconnect announces everything again.
    status.handleResponseLine(line);
    const QStringList again = recorder.take();
    // Validity and pins went back to their defaults without a signal, so the same line has to
    // count as a change again. Otherwise listeners would keep what they had before the reset.
    for (const char *name : { "validityChanged", "inputsChanged", "outputsChanged",
             "extBoardInputsChanged", "maxBufferSizeChanged" })
        QVERIFY2(again.contains(QLatin1String(name)), name);
    QVERIFY(!again.contains(QLatin1String("extBoardStatusChanged")));
}

void TestCncStatus::resetAtDefaultsIsSilent()
{
    CncStatus status;
    support::SignalRecorder recorder(&status);
    status.reset();
    QCOMPARE(recorder.take(), QStringList());

    // The default pair is false with mask 0. A mask of -1 differs from it although no homing is
    // done, so reset has one thing to put back.
    status.setHoming(false, -1);
    // take() also empties the recorder, so the signal of setHoming is not counted for the reset.
    recorder.take();
    status.reset();
    QCOMPARE(recorder.take(), QStringList { "homingChanged" });
}

void TestCncStatus::alarmLineHoldsUntilShownOrReleased_data()
{
    // Steps: a report ("<...>"), "line" (the alarm line), "release" or
    // "reset"; states: the status after each step.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("states");

    // Reports that show another state are taken as made before the alarm, so neither Idle nor Home
    // replaces ALARM.
    QTest::newRow("reports of the state before the alarm") << QStringList { "<Idle>", "line",
        "<Idle>", "<Home>" } << QStringList { "IDLE", "ALARM", "ALARM", "ALARM" };
    // A report that shows Alarm ends the hold: the controller has caught up, and the Idle after it
    // is believed.
    QTest::newRow("a report shows the alarm, the next its end") << QStringList { "<Idle>", "line",
        "<Alarm>", "<Idle>" } << QStringList { "IDLE", "ALARM", "ALARM", "IDLE" };
    // Releasing does not change the state by itself. ALARM stays until the next report replaces
    // it.
    QTest::newRow("released") << QStringList { "<Idle>", "line", "release", "<Idle>" }
                              << QStringList { "IDLE", "ALARM", "ALARM", "IDLE" };
    // The reset drops the hold along with the state. If the hold survived, the Idle that follows
    // would read as ALARM.
    QTest::newRow("reset") << QStringList { "<Idle>", "line", "reset", "<Idle>" }
                           << QStringList { "IDLE", "ALARM", "UNKNOWN", "IDLE" };
    // Before any report the line leaves the state UNKNOWN, but the hold is already set, so the
    // first report gives ALARM in place of its own Idle.
    QTest::newRow("before the first report")
        << QStringList { "line", "<Idle>" } << QStringList { "UNKNOWN", "ALARM" };
}

void TestCncStatus::alarmLineHoldsUntilShownOrReleased()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, states);

    CncStatus status;
    const QMetaEnum names = QMetaEnum::fromType<DeviceStatus::Status>();
    QStringList actual;
    for (const QString &step : qAsConst(steps)) {
        if (step == QLatin1String("line"))
            status.takeAlarmLine();
        else if (step == QLatin1String("release"))
            status.releaseAlarmLine();
        else if (step == QLatin1String("reset"))
            status.reset();
        else
            status.handleResponseLine(step);
        // The state is recorded after each step as the name of its enum value, so a failed
        // comparison shows names and not numbers.
        actual.append(QString::fromLatin1(names.valueToKey(status.status())));
    }
    QCOMPARE(actual, states);
}

void TestCncStatus::setHomingSignalsOnlyNewPairs()
{
    CncStatus status;
    QSignalSpy spy(&status, &CncStatus::homingChanged);
    // Equal to the default pair, so nothing is sent.
    status.setHoming(false, 0);
    QCOMPARE(spy.count(), 0);
    // Bits 1 and 5 are set, which are the axes checked below. The second, identical call must not
    // signal.
    status.setHoming(true, 0b100010);
    status.setHoming(true, 0b100010);
    QCOMPARE(spy.count(), 1);
    QVERIFY(status.isAxisHomed(1));
    QVERIFY(status.isAxisHomed(5));
    QVERIFY(!status.isAxisHomed(0));
    // -1 has all its bits set, but it means that there is no information per axis. A plain bit
    // test would report all six axes as homed.
    status.setHoming(true, -1);
    QCOMPARE(spy.count(), 2);
    for (int axis = 0; axis < 6; ++axis)
        QVERIFY(!status.isAxisHomed(axis));
}

void TestCncStatus::spindleSpeedText()
{
    CncStatus status;
    QCOMPARE(status.spindleSpeedText(true), QStringLiteral("0"));
    // FS carries feed, set spindle speed and real spindle speed. The text shows the set speed, and
    // with true the real speed follows after a comma.
    status.handleResponseLine(QStringLiteral("<Run|FS:500,12000,11980.5>"));
    QCOMPARE(status.spindleSpeedText(false), QStringLiteral("12000"));
    QCOMPARE(status.spindleSpeedText(true), QStringLiteral("12000, 11980.5"));
}

void TestCncStatus::uptimeSignalCarriesTheValue()
{
    CncStatus status;
    QSignalSpy spy(&status, &CncStatus::uptimeChanged);
    // 5000000000 does not fit into 32 bits (at most 4294967295), so a value cut short on its way
    // to the signal would show. The repeated report changes nothing and sends nothing.
    status.handleResponseLine(QStringLiteral("<Idle|UPTIME:5000000000>"));
    status.handleResponseLine(QStringLiteral("<Idle|UPTIME:5000000000>"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<unsigned long>(), 5000000000ul);
}

void TestCncStatus::reportGivesOneStorageChange()
{
    CncStatus status;
    QSignalSpy storage(status.events(), &AttrEvents::changed);
    status.handleResponseLine(QStringLiteral("<Run|MPos:1,2,3|FS:100,200|Ov:90,90,90|A:SFM>"));
    // The storage does not announce changes while the report is being read. They are gathered and
    // sent as one signal in the next turn of the event loop, and further turns add none.
    QCOMPARE(storage.count(), 0);
    support::runOneTurn();
    QCOMPARE(storage.count(), 1);
    support::runTurns(2);
    QCOMPARE(storage.count(), 1);
}

void TestCncStatus::changesAreLogged()
{
    CncStatus status;
    // Each announced message must appear, or the test fails. The inner quotes belong to the text,
    // since qDebug puts strings in quotes.
    QTest::ignoreMessage(QtDebugMsg, "[status] Status changed: \"IDLE\"");
    QTest::ignoreMessage(QtDebugMsg, "[status] Real spindle speed changed \"11980\"");
    QTest::ignoreMessage(QtDebugMsg, "[status] Sys flags changed 256");
    QTest::ignoreMessage(QtDebugMsg, "[status] Accessory state changed \"S\"");
    QTest::ignoreMessage(QtDebugMsg, "[status] Tool working changed true");
    QTest::ignoreMessage(QtDebugMsg,
        "[status] Homing done flags ('global homing done' and 'per axis homing done "
        "bitmask'): true -1");
    // The third FS number is the real spindle speed. A:S gives both the accessory and the tool
    // working message, and H:1 without a mask is logged as "true -1".
    status.handleResponseLine(QStringLiteral("<Idle|FS:0,0,11980|Sys:256|H:1|Ov:100,100,100|A:S>"));
}

void TestCncStatus::silenceIsCountedInPolls_data()
{
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<int>("pollsToSilence");
    QTest::addColumn<QString>("since");
    // Both poll periods are run for all three starting points, so the table has six rows.
    for (const QString &since : { sinceReport, sinceReset, sinceHoming }) {
        // The rows fit a silence time of two seconds or three poll periods, whichever is longer:
        // 20 polls of 100 ms make 2000 ms, more than 3 * 100, and 3 polls of 1000 ms make 3000 ms,
        // more than 2000.
        QTest::addRow("the default poll: two seconds, since %s", qPrintable(since))
            << 100 << 20 << since;
        QTest::addRow("a slow poll: three of its periods, since %s", qPrintable(since))
            << 1000 << 3 << since;
    }
}

// The last report is no state once the station's own polls have gone without
// a report for the silence time, counted from the last report, from a reset
// (a controller that has not reported since is silent as well) or from the
// end of a homing cycle, during which the controller reports nothing and its
// state is Home.
void TestCncStatus::silenceIsCountedInPolls()
{
    QFETCH(int, periodMs);
    QFETCH(int, pollsToSilence);
    QFETCH(QString, since);
    const QString idle = QStringLiteral("<Idle|MPos:0.000,0.000,0.000>");
    CncStatus status;
    status.handleResponseLine(idle);
    // The status is made silent first, so the event chosen by the row has to end an existing
    // silence.
    for (int poll = 0; poll < pollsToSilence; ++poll)
        status.countPoll(periodMs);
    QVERIFY(status.isSilent());

    // Created after the first silence began, so the spy counts its end as 1 and the start of the
    // next silence as 2.
    QSignalSpy changed(&status, &CncStatus::silenceChanged);
    if (since == sinceReport) {
        status.handleResponseLine(idle);
    } else if (since == sinceReset) {
        status.reset();
    } else {
        status.handleResponseLine(idle);
        // The second argument marks a poll made during a homing cycle. Three times the usual
        // number of polls must not lead to silence; the state reads HOME in the meantime.
        for (int poll = 0; poll < 3 * pollsToSilence; ++poll)
            status.countPoll(periodMs, true);
        QVERIFY(status.isHomingCycle());
        QCOMPARE(status.status(), DeviceStatus::HOME);
        // A report made before the cycle began names the state before it.
        status.handleResponseLine(idle);
        QCOMPARE(status.status(), DeviceStatus::HOME);
    }
    QVERIFY(!status.isSilent());
    QCOMPARE(changed.count(), 1);
    // Starting at 1 gives one poll fewer than silence takes. In the homing rows the first of these
    // polls ends the cycle and already counts towards the new silence.
    for (int poll = 1; poll < pollsToSilence; ++poll)
        status.countPoll(periodMs);
    QVERIFY(!status.isSilent());
    QVERIFY(!status.isHomingCycle());
    status.countPoll(periodMs);
    QVERIFY(status.isSilent());
    // The silent time is the sum of the poll periods since the starting point, for example 20 *
    // 100 = 2000 ms. Polls made before it or during the homing cycle add nothing.
    QCOMPARE(status.silentMs(), periodMs * pollsToSilence);
    QCOMPARE(changed.count(), 2);
}

QTEST_GUILESS_MAIN(TestCncStatus)
#include "tst_cncstatus.moc"
