#include "support/jogrig.h"
#include "support/waitbound.h"

#include <QTest>

using support::HoldFigures;
using support::jogDevices;
using support::JogHold;
using support::JogRig;
using support::machineRates;

namespace {

// The most jog lines the machine may hold planned at once: four pieces ahead
// of it, the one it runs among them, and one more answered as that one ends.
// A number, not the jog's own constant: a jog that plans further ahead, and
// so runs on further after the release, must fail here.
constexpr int mostPlannedAtOnce = 5;

} // namespace

// Continuous jogs held and let go, from every device that jogs, against a
// controller that plans as a GRBL 1.1 board does: how the machine keeps its
// pace while held, and what it does after the release.
class tst_JogHolds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void releaseStopsTheMachine_data();
    void releaseStopsTheMachine();
    void heldJogKeepsItsPace_data();
    void heldJogKeepsItsPace();
    void jogTurnedIntoARunStopsWhileHeld_data();
    void jogTurnedIntoARunStopsWhileHeld();
};

void tst_JogHolds::releaseStopsTheMachine_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("ratesKnown");

    for (const char *device : jogDevices) {
        for (const double seconds : { 0.2, 1.0, 5.0 }) {
            QTest::addRow("%s, %g s", device, seconds)
                << QString::fromLatin1(device) << seconds << true;
        }
    }
    // The station's defaults (12000 mm/min) stand for the rates it did not
    // read; the machine tells its real rate as it jogs.
    QTest::newRow("pad, 1 s, rates not read") << "pad" << 1.0 << false;
}

void tst_JogHolds::releaseStopsTheMachine()
{
    QFETCH(QString, device);
    QFETCH(double, seconds);
    QFETCH(bool, ratesKnown);

    JogRig m(ratesKnown);
    QVERIFY(m.open());
    JogHold hold(m, device);
    hold.press();

    // Held until the machine has run that long at its rate.
    const double travel = machineRates[0] / 60 * seconds;
    QTRY_VERIFY_WITH_TIMEOUT(m.x() >= travel, int(seconds * 1000) + support::waitBoundMs);
    QVERIFY(hold.release());
    QVERIFY(hold.settled());

    const double overrun = m.x() - hold.atRelease;
    const int plannedAfterLastCancel = m.planner->plannedAfterLastCancel();
    const int waitedForRoom = m.planner->waitedForRoom();
    qInfo("%s: %.2f mm after the release, %d jog lines planned after the last cancel, "
          "%d waited for room, longest piece %.3f mm, most planned %d",
        QTest::currentDataTag(), overrun, plannedAfterLastCancel, waitedForRoom, hold.longestPiece,
        m.planner->mostPlanned());

    QCOMPARE(plannedAfterLastCancel, 0);
    QCOMPARE(waitedForRoom, 0);
    // At most one piece, and never more than 0.1 s of travel. (How long a
    // piece is, which a slow reply may stretch, is the jog controller's test.)
    const double tenth = machineRates[0] / 60 * 0.1;
    QVERIFY2(overrun <= std::min(hold.longestPiece, tenth),
        qPrintable(QStringLiteral("%1 mm after the release").arg(overrun)));
    // Rates not read may fill the planner more until the machine reports.
    if (ratesKnown) {
        QVERIFY2(m.planner->mostPlanned() <= mostPlannedAtOnce,
            qPrintable(QStringLiteral("%1 planned at once").arg(m.planner->mostPlanned())));
    }
}

void tst_JogHolds::heldJogKeepsItsPace_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<double>("acceleration");
    QTest::addColumn<double>("rate");

    for (const char *device : jogDevices) {
        for (const double acceleration : { 10, 50, 200, 1000 }) {
            for (const double rate : { 500, 3000, 12000 }) {
                QTest::addRow("%s, %g mm/s2, %g mm/min", device, acceleration, rate)
                    << QString::fromLatin1(device) << acceleration << rate;
            }
        }
    }
}

// The machine reaches its rate as fast as its acceleration allows, keeps it
// while held, stops within its stopping distance and one piece after the
// release, and no jog line waits for planner room.
void tst_JogHolds::heldJogKeepsItsPace()
{
    QFETCH(QString, device);
    QFETCH(double, acceleration);
    QFETCH(double, rate);

    const std::optional<HoldFigures> hold = support::holdAtRate(device, acceleration, rate);
    QVERIFY(hold);
    const HoldFigures &f = *hold;
    qInfo("%s: %.3f s to 90 %% (ramp %.3f s), lowest after %.0f mm/min, %.2f mm after the "
          "release (stopping %.2f, longest piece %.2f), %d cancels while held, %d waited for "
          "room, %d jog lines after the last cancel, most planned %d",
        QTest::currentDataTag(), f.toRate, f.ramp, f.lowest, f.overrun, f.stopping, f.longestPiece,
        f.cancelsWhileHeld, f.waitedForRoom, f.linesAfterLastCancel, f.mostPlanned);

    QVERIFY2(f.toRate >= 0 && f.toRate <= f.ramp + 0.6,
        qPrintable(QStringLiteral("%1 s to 90 % of the rate").arg(f.toRate)));
    QVERIFY2(f.lowest >= 0.89 * rate,
        qPrintable(QStringLiteral("down to %1 mm/min while held").arg(f.lowest)));
    QCOMPARE(f.cancelsWhileHeld, 0);
    QCOMPARE(f.waitedForRoom, 0);
    QCOMPARE(f.linesAfterLastCancel, 0);
    QVERIFY2(f.overrun <= f.stopping + f.longestPiece,
        qPrintable(QStringLiteral("%1 mm after the release").arg(f.overrun)));
    QVERIFY2(f.mostPlanned <= mostPlannedAtOnce,
        qPrintable(QStringLiteral("%1 planned at once").arg(f.mostPlanned)));
}

void tst_JogHolds::jogTurnedIntoARunStopsWhileHeld_data()
{
    QTest::addColumn<QString>("device");
    // Held on: nothing lets them go, as the Run report lets go of the pad's
    // button by disabling it.
    QTest::newRow("key") << "key";
    QTest::newRow("pendant") << "wheel";
    QTest::newRow("stick") << "stick";
}

// A board that falls idle between two jog pieces may start a cycle of what it
// planned, as GRBL 1.1 does: it reports Run, refuses the next piece
// ("error:8") and ignores the jog cancel. The refusal alone stops it as a run
// is stopped, the feed hold and then the stop byte, while the device is
// still held.
void tst_JogHolds::jogTurnedIntoARunStopsWhileHeld()
{
    QFETCH(QString, device);
    JogRig m(true);
    QVERIFY(m.open());
    support::ControllerLink &link = m.link;
    QByteArray state = "Idle";
    double travelled = 0;
    int jogged = 0;
    link.statusReport = [&]() -> QByteArray {
        return "<" + state + "|MPos:" + QByteArray::number(travelled, 'f', 3)
            + ",0.000,0.000|FS:0,0>";
    };
    // Each answered piece is run at once, so that the pacing, which follows
    // the position, asks for the next; the third finds the cycle started.
    link.peer.setResponder([&](const support::FakeController::Line &line) {
        if (link.board.answer(link.peer, line))
            return;
        if (!line.text.startsWith("$J=")) {
            link.peer.reply(line, "ok");
            return;
        }
        if (state != "Run" && ++jogged < 3) {
            state = "Jog";
            static const QRegularExpression x(QStringLiteral("X(-?[0-9.]+)"));
            travelled += x.match(QString::fromLatin1(line.text)).captured(1).toDouble();
            link.peer.reply(line, "ok");
            return;
        }
        state = "Run";
        link.peer.reply(line, "error:8");
    });
    QByteArray stop;
    QObject context;
    QObject::connect(
        &link.peer, &support::FakeController::realtimeReceived, &context, [&](char byte) {
            if (byte == '?' || stop.endsWith('\x19'))
                return;
            stop += byte;
            if (byte == '!' && state == "Run")
                state = "Hold:0";
            else if (byte == '\x19')
                state = "Idle";
        });
    JogHold hold(m, device);
    hold.press();

    QVERIFY2(support::runUntil([&] { return stop.endsWith('\x19'); }, support::waitBoundMs),
        qPrintable(QStringLiteral("%1 jog lines, the reports say %2, the controller got %3")
                       .arg(jogged)
                       .arg(QString::fromLatin1(state), QString::fromLatin1(stop.toHex(' ')))));
    QCOMPARE(stop, QByteArray("!\x19"));
    QVERIFY(hold.release());
}

QTEST_MAIN(tst_JogHolds)
#include "tst_jogholds.moc"
