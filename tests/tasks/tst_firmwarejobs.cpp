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
#include <utility>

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

// Both backends, each as the board and as plain GRBL (the column "board").
void boardAndPlainGrbl()
{
    FirmwareCase::addBackendColumn();
    QTest::addColumn<bool>("board");
    FirmwareCase::addBackendRows("board", [](QTestData &row) { row << true; });
    FirmwareCase::addBackendRows("plain GRBL", [](QTestData &row) { row << false; });
}

// The station's feed hold took (a report of a hold came after it), and
// its cycle start went only once a report showed the hold complete: GRBL
// drops a cycle start during Hold:1. Empty when so, else what the wire
// shows.
QString heldThenResumed(const WireTrace &trace)
{
    bool holdSent = false;
    bool holdSeen = false;
    QByteArray last;
    for (const WireTrace::Event &event : trace.events) {
        const bool report
            = event.kind == WireTrace::Event::Report || event.kind == WireTrace::Event::Held;
        if (report) {
            last = support::StatusReport::parse(event.text).state;
            holdSeen = holdSeen || (holdSent && last.startsWith("Hold"));
        }
        if (event.kind != WireTrace::Event::Realtime)
            continue;
        if (event.text == "!")
            holdSent = true;
        if (event.text == "~" && last != "Hold:0")
            return QStringLiteral("a cycle start went at %1 s on a report of %2")
                .arg(event.at, 0, 'f', 3)
                .arg(QString::fromLatin1(last));
    }
    if (!holdSent)
        return QStringLiteral("no feed hold went");
    return holdSeen ? QString() : QStringLiteral("no report of a hold after the feed hold");
}

// Empty when the final report shows the machine idle with the tool off,
// else what it shows.
QString leftIdle(const WireTrace &wire)
{
    if (support::StatusReport::parse(wire.finalStatus).isAtRestIn({ "Idle" }))
        return QString();
    return QStringLiteral("the machine was left as ") + QString::fromLatin1(wire.finalStatus);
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
// through withheld reports, a job whose last line is answered before the
// machine has done it and one whose text holds GRBL's real-time characters,
// and settings read back as GRBL prints them.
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
            [](const WireTrace &wire) {
                StopVerdict cut;
                cut.halt = StopVerdict::softReset;
                cut.allowedAlarm = "ALARM:6";
                cut.restStates = { "Alarm" };
                QStringList problems { cut.problem(wire) };
                if (wire.stopBytes() != "\x18")
                    problems << QStringLiteral("the stop's bytes were ")
                            + QString::fromLatin1(wire.stopBytes().toHex(' '));
                if (wire.alarms() != QList<QByteArray> { "ALARM:6" })
                    problems << QStringLiteral("the alarms were ")
                            + QString::fromLatin1(wire.alarms().join(' '));
                problems.removeAll(QString());
                return problems.join(QStringLiteral("; "));
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // GRBL reads no line while its planner is full, and takes "$H" only at
    // rest: behind seventeen slow moves the station keeps it until every
    // move is answered and the machine is seen at rest, also once the last
    // move is answered and the machine still runs. While Run reports
    // come there is no homing cycle, and the exit's stop is the ordinary one;
    // the waiting "$H" never goes.
    void aHomingLineBehindMovesIsNoHoming_data() { bothBackends(); }
    void aHomingLineBehindMovesIsNoHoming()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        WireTrace trace;
        const QString problem = FirmwareCase::run(
            backend, *m_rig, true, {},
            [&](StationRig &rig, support::FirmwareBackend &) {
                bool seenHome = false;
                QObject context;
                QObject::connect(rig.status(), &controller::CncStatus::reported, &context,
                    [&] { seenHome = seenHome || rig.status()->isHome(); });
                rig.controller()->send(QStringLiteral("G91 G1 X1 F60"));
                for (int i = 0; i < 17; ++i)
                    rig.controller()->send(QStringLiteral("G1 X1"));
                const auto homing = rig.controller()->send(QStringLiteral("$H"));
                // Every move answered, and reports of them running after.
                if (!QTest::qWaitFor(
                        [&] { return rig.queue()->sentCount() == 0 || homing->isSent(); },
                        5 * support::waitBoundMs))
                    return QStringLiteral("the moves were not answered");
                QSignalSpy reports(rig.status(), &controller::CncStatus::reported);
                if (!QTest::qWaitFor([&] { return reports.count() > 5; }, support::waitBoundMs))
                    return QStringLiteral("no reports of the moves");
                if (homing->isSent())
                    return QStringLiteral("\"$H\" went while the machine ran its moves");
                if (!rig.status()->isRun())
                    return QString(FirmwareCase::missedSetUp
                        + QStringLiteral("the moves had ended before the check"));
                const QString left = rig.leave();
                return seenHome ? QStringLiteral("taken for homing") : left;
            },
            [&](const WireTrace &wire) {
                QString problem = boardStop().problem(wire);
                if (wire.timesSent("$H") > 0)
                    problem += QStringLiteral("; \"$H\" went to the controller");
                return problem;
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // A continuous jog held when the station leaves: the jog cancel, the
    // board's stop byte after the stop delay, the machine at rest.
    void anExitStopsAHeldJog_data() { boardAndPlainGrbl(); }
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
            [&](const WireTrace &wire) {
                StopVerdict verdict = board ? boardStop() : StopVerdict();
                verdict.halt = StopVerdict::jogCancel;
                return verdict.problem(wire);
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // Reports withheld from a line of a job on until the station holds it:
    // the line refused for the silence holds the job and the machine; once
    // reports are back the job goes on from that line, and every line goes
    // once. The station counts the silence in its own polls, late on a busy
    // host: where its last line went before it found the silence, nothing
    // was left to refuse and the case runs again.
    void aJobHeldInASilenceResumes_data() { bothBackends(); }
    void aJobHeldInASilenceResumes()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        WireTrace trace;
        const QStringList lines = numberedMoves(50);
        GCodeProgram job;
        support::loadGantryProgram(&job, lines.join(QLatin1Char('\n')) + QStringLiteral("\nM30"));
        const QString problem = FirmwareCase::run(
            backend, *m_rig, true,
            { "--mute-status-after", "G1 X5 F600", "--mute-seconds", "3600" },
            [&](StationRig &rig, support::FirmwareBackend &machine) {
                QSignalSpy done(job.signals(), &ExecutableSignals::doneSuccessfully);
                bool held = false;
                QObject context;
                // The reports come back once the station held the run: it
                // counts the silence in its own polls, which a busy host
                // makes late.
                QObject::connect(&rig.executor(), &MainExecutor::runHeld, &context, [&] {
                    if (!std::exchange(held, true))
                        machine.control("UNMUTE");
                });
                QSignalSpy ended(job.signals(), &ExecutableSignals::done);
                rig.executor().start(&job);
                bool missed = false;
                // Resumed whenever it is held and may be: on busy cores the
                // reports may fall silent more than once.
                if (!QTest::qWaitFor(
                        [&] {
                            if (rig.executor().canResumeHeldRun())
                                rig.executor().pauseOrResume();
                            missed = !held && rig.status()->isSilent()
                                && machine.traceSoFar().timesSent("M30") > 0;
                            return ended.count() > 0 || missed;
                        },
                        5 * support::waitBoundMs))
                    return QStringLiteral("the job did not end");
                if (missed) {
                    machine.control("UNMUTE");
                    return QString(FirmwareCase::missedSetUp
                        + QStringLiteral("the job's last line went before the silence was found"));
                }
                if (!held)
                    return QStringLiteral("the job was never held");
                return done.count() == 1 ? QString() : QStringLiteral("the job failed");
            },
            [&](const WireTrace &wire) {
                QStringList problems;
                for (const QString &line : lines) {
                    if (const int times = wire.timesSent(line.toLatin1()); times != 1)
                        problems << QStringLiteral("%1 went %2 times").arg(line).arg(times);
                }
                if (const QString held = heldThenResumed(wire); !held.isEmpty())
                    problems << held;
                problems << leftIdle(wire);
                problems.removeAll(QString());
                return problems.join(QStringLiteral("; "));
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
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
                if (!rig.executor().isExecuting() && rig.status()->isRun())
                    return QStringLiteral("the run ended while the machine ran its last line");
                if (!rig.status()->isRun())
                    return QString(FirmwareCase::missedSetUp
                        + QStringLiteral("the last line had ended before the check"));
                rig.executor().stop(false);
                if (!runEnds(rig))
                    return QStringLiteral("the aborted job did not end");
                return rig.leave();
            },
            [&](const WireTrace &wire) { return boardStop().problem(wire); }, &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // A job whose lines hold characters GRBL would take out of the stream
    // as real-time commands: a feed hold and a status query in comments left
    // open (sent as they stand), a no-break space between words (a coolant
    // toggle). The job runs to its end (a refused line would fail it): no
    // hold, no alarm, the coolant off at the end.
    void aJobsTextCarriesNoRealtimeCommand_data() { boardAndPlainGrbl(); }
    void aJobsTextCarriesNoRealtimeCommand()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        QFETCH(bool, board);
        WireTrace trace;
        GCodeProgram job;
        support::loadGantryProgram(&job,
            QStringLiteral("G21 G90\nM8\nG1 X5 F600 (go!\nG1 X10 (why?\nG1\u00A0X0\nM9\nM30"));
        const QString problem = FirmwareCase::run(
            backend, *m_rig, board, {},
            [&](StationRig &rig, support::FirmwareBackend &) {
                QSignalSpy done(job.signals(), &ExecutableSignals::doneSuccessfully);
                QSignalSpy ended(job.signals(), &ExecutableSignals::done);
                rig.executor().start(&job);
                if (!QTest::qWaitFor([&] { return ended.count() > 0 || rig.status()->isHold(); },
                        5 * support::waitBoundMs))
                    return QStringLiteral("the job did not end");
                if (rig.status()->isHold())
                    return QStringLiteral("the machine held mid-job");
                return done.count() == 1 ? QString() : QStringLiteral("the job failed");
            },
            [](const WireTrace &wire) {
                QStringList problems;
                if (!wire.alarms().isEmpty())
                    problems << QStringLiteral("alarms: ")
                            + QString::fromLatin1(wire.alarms().join(' '));
                for (const WireTrace::Event &report : wire.reports()) {
                    if (support::StatusReport::parse(report.text).state.startsWith("Hold")) {
                        problems << QStringLiteral("a report of a hold: ")
                                + QString::fromLatin1(report.text);
                        break;
                    }
                }
                problems << leftIdle(wire);
                problems.removeAll(QString());
                return problems.join(QStringLiteral("; "));
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // Line noise changes a byte of a status report's state word, once at
    // the job's 100th line and three times at its 200th, the spindle on: a
    // report the station cannot read is no state, and the job runs on to
    // its end, every line sent once, no hold, nothing asked.
    void aJobRunsThroughGarbledReports_data() { boardAndPlainGrbl(); }
    void aJobRunsThroughGarbledReports()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        QFETCH(bool, board);
        WireTrace trace;
        QStringList lines { QStringLiteral("G21 G90"), QStringLiteral("M3 S1000") };
        for (int step = 1; step <= 298; ++step)
            lines << QStringLiteral("G1 X%1 F3000").arg(step * 0.5, 0, 'f', 1);
        GCodeProgram job;
        support::loadGantryProgram(
            &job, lines.join(QLatin1Char('\n')) + QStringLiteral("\nM5\nM30"));
        const QString problem = FirmwareCase::run(
            backend, *m_rig, board, { "--preset", "$110=6000", "--preset", "$120=500" },
            [&](StationRig &rig, support::FirmwareBackend &machine) {
                QSignalSpy done(job.signals(), &ExecutableSignals::doneSuccessfully);
                QSignalSpy ended(job.signals(), &ExecutableSignals::done);
                QSignalSpy held(&rig.executor(), &MainExecutor::runHeld);
                const quint64 unreadableBefore = rig.status()->unreadableReportCount();
                int sent = 0;
                QObject context;
                QObject::connect(rig.queue()->events(), &controller::QueueEvents::commandSent,
                    &context, [&](const controller::command::TCommand &command) {
                        if (!lines.contains(command->text()))
                            return;
                        if (++sent == 100)
                            machine.control("GARBLE 1");
                        else if (sent == 200)
                            machine.control("GARBLE 3");
                    });
                rig.executor().start(&job);
                if (!QTest::qWaitFor([&] { return ended.count() > 0; }, 5 * support::waitBoundMs))
                    return QStringLiteral("the job did not end");
                if (held.count() > 0)
                    return QString(QStringLiteral("the job was held: ")
                        + qvariant_cast<error::Error>(held.first().first()).message());
                if (done.count() != 1)
                    return QStringLiteral("the job failed");
                if (rig.status()->unreadableReportCount() < unreadableBefore + 4)
                    return QString(FirmwareCase::missedSetUp
                        + QStringLiteral("the job ended before the garbled reports came"));
                return rig.leave();
            },
            [&](const WireTrace &wire) {
                QStringList problems;
                for (const QString &line : lines) {
                    if (const int times = wire.timesSent(line.toLatin1()); times != 1)
                        problems << QStringLiteral("%1 went %2 times").arg(line).arg(times);
                }
                if (wire.stopBytes().contains('!'))
                    problems << QStringLiteral("a feed hold went during the job");
                if (!wire.alarms().isEmpty())
                    problems << QStringLiteral("alarms: ")
                            + QString::fromLatin1(wire.alarms().join(' '));
                problems << leftIdle(wire);
                problems.removeAll(QString());
                return problems.join(QStringLiteral("; "));
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // Settings written and read back as this GRBL prints them (on the
    // firmware alone: the fake answers "$$" from its script): the read-back
    // holds what was written.
    void restoredSettingsReadBackAsHeld()
    {
        if (!FirmwareCase::runsBackend(support::FirmwareBackend::Kind::Simulator))
            QSKIP("A case of the firmware alone; this run has the fake's rows.");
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
            [&](const WireTrace &wire) {
                QStringList problems;
                for (const auto &[key, value] : written) {
                    QString reported;
                    for (const WireTrace::Event &event : wire.events) {
                        const QByteArray prefix = "$" + QByteArray::number(key) + "=";
                        if (event.kind == WireTrace::Event::Reply && event.text.startsWith(prefix))
                            reported = QString::fromLatin1(event.text.mid(prefix.size()));
                    }
                    if (!controller::config::holdsWritten(key, reported, value))
                        problems
                            << QStringLiteral("$%1=%2 read back %3").arg(key).arg(value, reported);
                }
                return problems.join(QStringLiteral("; "));
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_MAIN(tst_FirmwareJobs)
#include "tst_firmwarejobs.moc"
