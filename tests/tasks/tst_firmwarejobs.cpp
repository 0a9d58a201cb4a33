#include "controller/axisid.h"
#include "controller/config/config.h"
#include "controller/controller.h"
#include "controller/executors/machinestop.h"
#include "controller/sendqueue.h"
#include "controller/status/cncstatus.h"
#include "gcode/programs/gcodeprogram.h"
#include "machine/jogcontroller.h"
#include "support/firmwarecase.h"
#include "support/firmwaresuite.h"
#include "support/gantryprogram.h"
#include "support/stationrig.h"
#include "support/stopverdict.h"
#include "support/waitbound.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using support::FirmwareCase;
using support::StationRig;
using support::StopVerdict;
using support::WireTrace;

namespace {

// A job's run through the main executor, ended by the executor.
bool runEnds(StationRig &rig)
{
    return QTest::qWaitFor([&] { return !rig.executor().isExecuting(); }, 5 * support::waitBoundMs);
}

// The last line of the job without a program end: ten seconds of motion.
const QString lastLine = QStringLiteral("G1 Z0.3 F6");

void bothBackends()
{
    FirmwareCase::addBackendColumn();
    FirmwareCase::addBackendRows("board", [](QTestData &) {});
}

QStringList numberedMoves(int count)
{
    QStringList lines { QStringLiteral("G21 G90") };
    for (int x = 1; x <= count; ++x)
        lines << QStringLiteral("G1 X%1 F600").arg(x);
    return lines;
}

} // namespace

// The station's homing, jogs, jobs and settings against the GRBL 1.1
// firmware in its simulator, on the board: what GRBL does with "$H" at rest
// and behind a full planner, a continuous jog left at the exit, a job
// through withheld reports and a job whose last line is answered before the
// machine has done it, and settings read back as GRBL prints them.
class tst_FirmwareJobs : public support::FirmwareSuite
{
    Q_OBJECT

    StopVerdict boardStop() const
    {
        StopVerdict verdict;
        verdict.boardStopDelayMs = controller::stopDelayMs(m_rig->controller()->config.object());
        return verdict;
    }

private Q_SLOTS:
    // "$H" at rest with homing on: GRBL homes and sends no report meanwhile;
    // the exit cuts the cycle with the soft reset (ALARM:6), which loses no
    // position that the cycle had set.
    void anExitCutsAHomingCycle_data() { bothBackends(); }
    void anExitCutsAHomingCycle()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        WireTrace trace;
        // Homing on, the limit pins read as open: the cycle seeks for the
        // switches over the axes' travel, half a minute or more.
        const QStringList homing { "--preset", "$22=1", "--preset", "$5=1", "--preset", "$X" };
        const QString problem = FirmwareCase::run(
            backend, *m_rig, true, homing,
            [&](StationRig &rig, support::FirmwareBackend &) {
                rig.controller()->send(QStringLiteral("$H"));
                if (!QTest::qWaitFor([&] { return rig.status()->isHome(); }, support::waitBoundMs))
                    return QStringLiteral("the station never took the machine for homing");
                return rig.leave();
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        StopVerdict cut;
        cut.halt = StopVerdict::softReset;
        cut.allowedAlarm = "ALARM:6";
        cut.restStates = { "Alarm" };
        const QString stop = cut.problem(trace);
        QVERIFY2(stop.isEmpty(), qPrintable(stop));
        QCOMPARE(trace.stopBytes(), QByteArray("\x18"));
        QCOMPARE(trace.alarms(), QList<QByteArray> { "ALARM:6" });
    }

    // GRBL reads no line while its planner is full, and takes "$H" only at
    // rest: behind seventeen slow moves the station keeps it until every
    // move is answered and the machine is seen at rest. While Run reports
    // come there is no homing cycle, and the exit's stop is the ordinary one;
    // the waiting "$H" never goes.
    void aHomingLineBehindMovesIsNoHoming_data() { bothBackends(); }
    void aHomingLineBehindMovesIsNoHoming()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        WireTrace trace;
        bool seenHome = false;
        const QString problem = FirmwareCase::run(
            backend, *m_rig, true, {},
            [&](StationRig &rig, support::FirmwareBackend &) {
                QObject context;
                QObject::connect(rig.status(), &controller::CncStatus::reported, &context,
                    [&] { seenHome = seenHome || rig.status()->isHome(); });
                rig.controller()->send(QStringLiteral("G91 G1 X1 F60"));
                for (int i = 0; i < 17; ++i)
                    rig.controller()->send(QStringLiteral("G1 X1"));
                const auto homing = rig.controller()->send(QStringLiteral("$H"));
                // Reports of the moves while "$H" waits.
                QSignalSpy reports(rig.status(), &controller::CncStatus::reported);
                if (!QTest::qWaitFor([&] { return reports.count() > 20; }, support::waitBoundMs))
                    return QStringLiteral("no reports of the moves");
                if (homing->isSent())
                    return QStringLiteral("\"$H\" went while the machine ran its moves");
                return rig.leave();
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString stop = boardStop().problem(trace);
        QVERIFY2(!seenHome, qPrintable(QStringLiteral("taken for homing; the stop: ") + stop));
        QVERIFY2(stop.isEmpty(), qPrintable(stop));
        QCOMPARE(trace.timesSent("$H"), 0);
    }

    // A continuous jog held when the station leaves: the jog cancel, the
    // board's stop byte after the stop delay, the machine at rest.
    void anExitStopsAHeldJog_data()
    {
        FirmwareCase::addBackendColumn();
        QTest::addColumn<bool>("board");
        FirmwareCase::addBackendRows("board", [](QTestData &row) { row << true; });
        FirmwareCase::addBackendRows("plain GRBL", [](QTestData &row) { row << false; });
    }
    void anExitStopsAHeldJog()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        QFETCH(bool, board);
        WireTrace trace;
        const QString problem = FirmwareCase::run(
            backend, *m_rig, board, {},
            [&](StationRig &rig, support::FirmwareBackend &) {
                rig.jog().continuousJogStart(controller::AxisId::X, 400);
                if (!QTest::qWaitFor([&] { return rig.status()->isJog(); }, support::waitBoundMs))
                    return QStringLiteral("the machine never jogged");
                return rig.leave();
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        StopVerdict verdict = board ? boardStop() : StopVerdict();
        verdict.halt = StopVerdict::jogCancel;
        const QString stop = verdict.problem(trace);
        QVERIFY2(stop.isEmpty(), qPrintable(stop));
    }

    // Reports withheld for 6 s (three times the silence limit, which the
    // station counts in its own polls, late on busy cores) in a job long
    // enough that the station finds them silent mid-job: the line refused
    // for the silence holds the job and the machine; once reports are back
    // the job goes on from that line, and every line goes once.
    void aJobHeldInASilenceResumes_data() { bothBackends(); }
    void aJobHeldInASilenceResumes()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        WireTrace trace;
        const QStringList lines = numberedMoves(50);
        GCodeProgram job;
        support::loadGantryProgram(&job, lines.join(QLatin1Char('\n')) + QStringLiteral("\nM30"));
        bool held = false;
        bool succeeded = false;
        const QString problem = FirmwareCase::run(
            backend, *m_rig, true, { "--mute-status-after", "G1 X5 F600", "--mute-seconds", "6" },
            [&](StationRig &rig, support::FirmwareBackend &) {
                QSignalSpy done(job.signals(), &ExecutableSignals::doneSuccessfully);
                QObject context;
                QObject::connect(
                    &rig.executor(), &MainExecutor::runHeld, &context, [&] { held = true; });
                QSignalSpy ended(job.signals(), &ExecutableSignals::done);
                rig.executor().start(&job);
                // Resumed whenever it is held and may be: on busy cores the
                // reports may fall silent more than once.
                if (!QTest::qWaitFor(
                        [&] {
                            if (rig.executor().canResumeHeldRun())
                                rig.executor().pauseOrResume();
                            return ended.count() > 0;
                        },
                        5 * support::waitBoundMs))
                    return QStringLiteral("the job did not end");
                succeeded = done.count() == 1;
                return QString();
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(held);
        QVERIFY(succeeded);
        for (const QString &line : lines)
            QCOMPARE(trace.timesSent(line.toLatin1()), 1);
        QVERIFY2(support::StatusReport::parse(trace.finalStatus).isAtRestIn({ "Idle" }),
            trace.finalStatus.constData());
    }

    // A job without a program end whose last line GRBL answers at once and
    // runs for seconds: the run lasts while the machine runs it, and Abort
    // stops it with the feed hold; also where GRBL reports its state from
    // before the line's cycle right after the line's answer (the old Idle).
    void aJobRunsUntilTheMachineHasDoneIt_data()
    {
        FirmwareCase::addBackendColumn();
        QTest::addColumn<QStringList>("options");
        FirmwareCase::addBackendRows("board", [](QTestData &row) { row << QStringList(); });
        FirmwareCase::addBackendRows(
            "board, an old Idle after the last answer", [](QTestData &row) {
                row << QStringList { "--race-after", lastLine };
            });
    }
    void aJobRunsUntilTheMachineHasDoneIt()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        QFETCH(QStringList, options);
        WireTrace trace;
        GCodeProgram job;
        support::loadGantryProgram(&job, QStringLiteral("G21 G90\n") + lastLine);
        bool runningWhileMoving = false;
        const QString problem = FirmwareCase::run(
            backend, *m_rig, true, options,
            [&](StationRig &rig, support::FirmwareBackend &) {
                rig.executor().start(&job);
                if (!QTest::qWaitFor([&] { return rig.status()->isRun(); }, support::waitBoundMs))
                    return QStringLiteral("the job's move never ran");
                if (!QTest::qWaitFor(
                        [&] { return rig.queue()->sentCount() == 0; }, support::waitBoundMs))
                    return QStringLiteral("the job's lines were not answered");
                // Reports of the move after its answer: the run has had them.
                QSignalSpy reports(rig.status(), &controller::CncStatus::reported);
                if (!QTest::qWaitFor([&] { return reports.count() >= 3; }, support::waitBoundMs))
                    return QStringLiteral("no report after the job's answers");
                runningWhileMoving = rig.executor().isExecuting() && rig.status()->isRun();
                rig.executor().stop(false);
                if (!runEnds(rig))
                    return QStringLiteral("the aborted job did not end");
                return rig.leave();
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(runningWhileMoving);
        const QString stop = boardStop().problem(trace);
        QVERIFY2(stop.isEmpty(), qPrintable(stop));
    }

    // Settings written and read back as this GRBL prints them (on the
    // firmware alone: the fake answers "$$" from its script): the read-back
    // holds what was written.
    void restoredSettingsReadBackAsHeld()
    {
        const QList<QPair<int, QString>> written { { 110, QStringLiteral("4926.7") },
            { 112, QStringLiteral("12079.970") }, { 120, QStringLiteral("46952.722") } };
        WireTrace trace;
        const QString problem = FirmwareCase::run(
            support::FirmwareBackend::Kind::Simulator, *m_rig, true, {},
            [&](StationRig &rig, support::FirmwareBackend &) {
                for (const auto &[key, value] : written)
                    rig.controller()->send(QStringLiteral("$%1=%2").arg(key).arg(value));
                const auto readBack = rig.controller()->send(QStringLiteral("$$"));
                if (!QTest::qWaitFor([&] { return readBack->isOk(); }, support::waitBoundMs))
                    return QStringLiteral("the settings were not read back");
                return QString();
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        for (const auto &[key, value] : written) {
            QString reported;
            for (const WireTrace::Event &event : trace.events) {
                const QByteArray prefix = "$" + QByteArray::number(key) + "=";
                if (event.kind == WireTrace::Event::Reply && event.text.startsWith(prefix))
                    reported = QString::fromLatin1(event.text.mid(prefix.size()));
            }
            QVERIFY2(controller::config::holdsWritten(key, reported, value),
                qPrintable(QStringLiteral("$%1=%2 read back %3").arg(key).arg(value, reported)));
        }
    }
};

QTEST_MAIN(tst_FirmwareJobs)
#include "tst_firmwarejobs.moc"
