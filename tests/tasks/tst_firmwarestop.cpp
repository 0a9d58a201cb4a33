#include "controller/controller.h"
#include "controller/executors/machinestop.h"
#include "controller/status/cncstatus.h"
#include "gcode/programs/gcodeprogram.h"
#include "support/firmwarecase.h"
#include "support/gantryprogram.h"
#include "support/stationrig.h"
#include "support/stopverdict.h"
#include "support/waitbound.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

using support::FirmwareCase;
using support::StationRig;
using support::StopVerdict;
using support::WireTrace;

namespace {

// Axes that brake for seconds from their top rate: 3000 mm/min at 10 mm/s^2.
const QStringList slowBraking { "--preset", "$110=3000", "--preset", "$120=10" };
// Another sender's rapid, and when the bridge sends it (s after the link
// opened): past the session's start on busy cores.
const QString foreignMove = QStringLiteral("G0 X150");
constexpr double foreignMoveAt = 6;
// The station's line from which the reports are held back, for longer than
// any case: a query of GRBL's that moves nothing and that the station never
// sends by itself.
const QString muteLine = QStringLiteral("$N");
const QStringList reportsWithheld { "--mute-status-after", "$N", "--mute-seconds", "3600" };

QStringList injected(double at)
{
    return { QStringLiteral("--inject"), QString::number(at), foreignMove };
}

void boardAndPlainRows()
{
    FirmwareCase::addBackendColumn();
    QTest::addColumn<bool>("board");
    FirmwareCase::addBackendRows("board", [](QTestData &row) { row << true; });
    FirmwareCase::addBackendRows("plain GRBL", [](QTestData &row) { row << false; });
}

// The stop the station owes the machine: on the board the feed hold and its
// stop byte after the stop delay; on plain GRBL that it cannot see, the
// feed hold and the safety door.
StopVerdict stopOf(StationRig &rig, bool board, bool unseen)
{
    StopVerdict verdict;
    if (board)
        verdict.boardStopDelayMs = controller::stopDelayMs(rig.controller()->config.object());
    verdict.door = unseen && !board;
    return verdict;
}

// The station sends the line that starts the silence, then waits until the
// foreign move has gone out and the silence is this old (s); false when
// the silence had begun too early for that.
QString intoTheSilence(StationRig &rig, double age)
{
    const double muteAt = foreignMoveAt - 0.2;
    if (rig.sinceOpen() > muteAt)
        return QStringLiteral("the session came %1 s after the link, later than the silence")
            .arg(rig.sinceOpen());
    rig.runUntil(muteAt);
    rig.controller()->send(muteLine);
    rig.runUntil(muteAt + age);
    return QString();
}

} // namespace

// The station's stops against the GRBL 1.1 firmware in its simulator, on
// the board and on plain GRBL behind the station's framing: a machine the
// station sees at rest only by an old report, one whose reports are
// withheld while another sender's rapid runs, and a reset in such a
// silence. Judged by the bytes on the wire and where the machine stood
// once the station had left.
class tst_FirmwareStop : public QObject
{
    Q_OBJECT

    std::unique_ptr<StationRig> m_rig;

private Q_SLOTS:
    void initTestCase()
    {
        QString missing;
        m_rig = FirmwareCase::startStation(&missing);
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        QVERIFY(m_rig);
    }

    void anOldIdleAfterAMovesAnswerIsNoRest_data() { boardAndPlainRows(); }
    // GRBL answers the move and then reports the state from before its
    // cycle: an exit right after that old Idle stops a moving machine.
    void anOldIdleAfterAMovesAnswerIsNoRest()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        QFETCH(bool, board);
        WireTrace trace;
        const QString problem = FirmwareCase::run(
            backend, *m_rig, board, slowBraking + QStringList { "--race-after", foreignMove },
            [&](StationRig &rig) {
                const auto move = rig.controller()->send(foreignMove);
                bool oldIdle = false;
                QObject context;
                QObject::connect(rig.status(), &controller::CncStatus::reported, &context,
                    [&] { oldIdle = oldIdle || (move->isOk() && rig.status()->isIdle()); });
                if (!QTest::qWaitFor(
                        [&] { return oldIdle || move->isError(); }, support::waitBoundMs)
                    || !oldIdle)
                    return QStringLiteral("no old Idle after the move's answer");
                return rig.leave();
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString stop = stopOf(*m_rig, board, false).problem(trace);
        QVERIFY2(stop.isEmpty(), qPrintable(stop));
    }

    void aMachineUnseenIsStoppedByItsFirmware_data()
    {
        FirmwareCase::addBackendColumn();
        QTest::addColumn<bool>("board");
        QTest::addColumn<double>("age");
        QTest::addColumn<bool>("abort");
        const auto rows = [](const char *name, bool board, double age, bool abort) {
            FirmwareCase::addBackendRows(
                name, [=](QTestData &row) { row << board << age << abort; });
        };
        rows("exit 0.3 s into the silence, board", true, 0.3, false);
        rows("exit 0.3 s into the silence, plain GRBL", false, 0.3, false);
        rows("exit 1.6 s into the silence, board", true, 1.6, false);
        rows("exit 1.6 s into the silence, plain GRBL", false, 1.6, false);
        rows("exit once silent, board", true, -1, false);
        rows("exit once silent, plain GRBL", false, -1, false);
        rows("abort of a job once silent, board", true, -1, true);
    }
    // Reports withheld, another sender's rapid: the exit, or the Abort of a
    // job, lets the firmware brake on its own settings, which the station
    // does not know, and never resets it into the braking. The last report,
    // an Idle from before the rapid, came before the exit and decides
    // nothing, also while it is younger than the silence limit (age, s;
    // negative: once the station found the reports silent).
    void aMachineUnseenIsStoppedByItsFirmware()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        QFETCH(bool, board);
        QFETCH(double, age);
        QFETCH(bool, abort);
        WireTrace trace;
        GCodeProgram job;
        support::loadGantryProgram(&job, QStringLiteral("G21 G90\nG1 X30 F3000\nG1 X0\nM30"));
        const QString problem = FirmwareCase::run(
            backend, *m_rig, board, slowBraking + reportsWithheld + injected(foreignMoveAt),
            [&](StationRig &rig) {
                const QString late = intoTheSilence(rig, qMax(age, 0.4));
                if (!late.isEmpty())
                    return late;
                if (abort)
                    rig.executor().start(&job);
                if (age < 0
                    && !QTest::qWaitFor(
                        [&] { return rig.status()->isSilent(); }, support::waitBoundMs))
                    return QStringLiteral("the station did not find the reports silent");
                if (abort) {
                    rig.executor().stop(false);
                    if (!QTest::qWaitFor([&] { return !rig.executor().isExecuting(); },
                            support::waitBoundMs * 5))
                        return QStringLiteral("the aborted job did not end");
                }
                return rig.leave();
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString stop = stopOf(*m_rig, board, true).problem(trace);
        QVERIFY2(stop.isEmpty(), qPrintable(stop));
    }

    void aMoveAfterAResetInASilenceIsRefused_data()
    {
        FirmwareCase::addBackendColumn();
        QTest::addColumn<bool>("board");
        QTest::addColumn<double>("after");
        const auto rows = [](const char *name, bool board, double after) {
            FirmwareCase::addBackendRows(name, [=](QTestData &row) { row << board << after; });
        };
        rows("0.3 s, board", true, 0.3);
        rows("0.3 s, plain GRBL", false, 0.3);
        rows("1.8 s, board", true, 1.8);
        rows("1.8 s, plain GRBL", false, 1.8);
    }
    // The operator's Reset while the reports are silent: until a report
    // comes after the reset's banner nothing is known of the machine, and a
    // move is refused with its reason.
    void aMoveAfterAResetInASilenceIsRefused()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        QFETCH(bool, board);
        QFETCH(double, after);
        WireTrace trace;
        const QByteArray move = "G0 X20";
        QString refusal;
        const QString problem = FirmwareCase::run(
            backend, *m_rig, board, reportsWithheld,
            [&](StationRig &rig) {
                rig.controller()->send(muteLine);
                if (!QTest::qWaitFor(
                        [&] { return rig.status()->isSilent(); }, support::waitBoundMs))
                    return QStringLiteral("the station did not find the reports silent");
                rig.controller()->reset();
                const double resetAt = rig.sinceOpen();
                rig.runUntil(resetAt + after);
                const auto sent = rig.controller()->send(QString::fromLatin1(move));
                if (!QTest::qWaitFor(
                        [&] { return sent->isOk() || sent->isError(); }, support::waitBoundMs))
                    return QStringLiteral("the move was neither sent nor refused");
                refusal = sent->responseText();
                return rig.leave();
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY2(
            !refusal.isEmpty() && !refusal.startsWith(QLatin1String("ok")), qPrintable(refusal));
        QCOMPARE(trace.timesSent(move), 0);
        QCOMPARE(trace.alarms(), QList<QByteArray>());
    }
};

QTEST_MAIN(tst_FirmwareStop)
#include "tst_firmwarestop.moc"
