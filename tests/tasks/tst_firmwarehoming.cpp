/*
 * Drives a station against simulated GRBL or a fake machine, giving it homing lines and job starts
 * at moments when they must be refused or must wait. Each case sets up a motion or a hold, acts
 * through the controller or the executor, and returns a problem text that is empty on success. A
 * second function then judges the recorded wire trace, so a case passes only if both the station's
 * answers and the lines that really went agree. Waits spin Qt's event loop, and the order of steps
 * matters because each one relies on the machine state the previous wait established.
 */
#include "controller/command/commandcontext.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/sendqueue.h"
#include "controller/status/cncstatus.h"
#include "gcode/programs/gcodeprogram.h"
#include "support/firmwarecase.h"
#include "support/firmwaresuite.h"
#include "support/gantryprogram.h"
#include "support/stationrig.h"
#include "support/stopverdict.h"
#include "support/waitbound.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using support::FirmwareCase;
using support::StationRig;
using support::StatusReport;
using support::StopVerdict;
using support::WireTrace;

namespace {

// Homing on, the limit pins read as open: a cycle seeks for the switches
// over the axes' travel, half a minute or more. The unlock leaves the
// power-up's alarm.
const QStringList homingOn { "--preset", "$22=1", "--preset", "$5=1", "--preset", "$X" };

// The lines the operator types into the console: a sequence of their own.
struct Console
{
    // Made once per Console, so lines typed through the same object share one context. A case
    // keeps its Console for the whole run for that reason.
    controller::command::CommandContext::Ptr context
        = SharedPtrDelayedDelete::makeShared<controller::command::InternalContext>();

    // The returned command is a live handle: callers poll it for sent, answered or refused after
    // this call has returned.
    controller::command::TCommand type(StationRig &rig, const QString &line)
    {
        return rig.controller()->send(line, context);
    }
};

// Whether the command was refused, and why, once its answer came.
QString refusalOf(const controller::command::TCommand &command)
{
    // One second is enough because a refusal must not depend on the machine finishing anything. A
    // command still waiting after that yields its own text, which matches no expected reason and
    // so fails the caller's check.
    if (!QTest::qWaitFor([&] { return command->isOk() || command->isError(); }, 1000))
        return QStringLiteral("neither sent nor refused at once");
    // An accepted "$H" comes back as "taken: $H", so callers can search the result for the
    // expected reason without asking first whether the command failed.
    return command->isError() ? command->responseText()
                              : QStringLiteral("taken: ") + command->text();
}

// Tells only that the executor is idle again, or false on timeout. Whether the job succeeded has
// to be read from a signal spy.
bool runEnds(StationRig &rig)
{
    return QTest::qWaitFor([&] { return !rig.executor().isExecuting(); }, 5 * support::waitBoundMs);
}

// The job's lines that did not go exactly once, each with its count.
QStringList linesNotSentOnce(const WireTrace &trace, const QStringList &lines)
{
    // A lost line counts 0 and a repeated one 2 or more, and both are problems. The count goes by
    // text, so the lines given must differ from one another.
    QStringList problems;
    for (const QString &line : lines) {
        if (const int times = trace.timesSent(line.toLatin1()); times != 1)
            problems << QStringLiteral("%1 went %2 times").arg(line).arg(times);
    }
    return problems;
}

// For cases where no alarm is acceptable at all, the exit included. A case that expects one uses
// StopVerdict with its allowed alarm instead.
QStringList unexpectedAlarms(const WireTrace &trace)
{
    QStringList problems;
    for (const QByteArray &alarm : trace.alarms())
        problems << QStringLiteral("the controller printed ") + QString::fromLatin1(alarm);
    return problems;
}

// Looks at the machine's reported state rather than at the lines sent, so a homing cycle shows up
// here whatever started it.
bool reportedHome(const WireTrace &trace)
{
    for (const WireTrace::Event &event : trace.reports()) {
        if (StatusReport::parse(event.text).state == "Home")
            return true;
    }
    return false;
}

} // namespace

// Homing and starts against the GRBL 1.1 firmware in its simulator and the
// fake machine: a homing cycle acts only on a machine at rest and waits for
// nobody's lines but its own, and a start acts now or is refused now.
class tst_FirmwareHoming : public support::FirmwareSuite
{
    Q_OBJECT

private Q_SLOTS:
    void aHomingTypedDuringAJobIsRefused_data()
    {
        // The backend is the only column, so the row function has nothing to add.
        FirmwareCase::addBackendColumn();
        FirmwareCase::addBackendRows("board, spindle on", [](QTestData &) {});
    }
    // "$H" typed into the console five seconds into a job: refused at once
    // with its reason, as GRBL would refuse it; the job's lines keep going,
    // each once, and the machine never homes.
    void aHomingTypedDuringAJobIsRefused()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        QStringList lines { QStringLiteral("G21 G90"), QStringLiteral("M3 S1000") };
        // Each step is 1 mm at 600 mm/min, or 10 mm/s, so the 80 moves take at least 8 s and about
        // 3 s of work remain at the five-second mark. The changing X also makes each line's text
        // unique, which the count of sent lines needs.
        for (int x = 1; x <= 80; ++x)
            lines << QStringLiteral("G1 X%1 F600").arg(x);
        lines << QStringLiteral("M30");
        GCodeProgram job;
        support::loadGantryProgram(&job, lines.join(QLatin1Char('\n')));
        WireTrace trace;
        const QString problem = FirmwareCase::run(
            backend, *m_rig, true, homingOn,
            [&](StationRig &rig, support::FirmwareBackend &) {
                // The spy must exist before the start, or an early end of the job would go
                // uncounted.
                QSignalSpy done(job.signals(), &ExecutableSignals::doneSuccessfully);
                rig.executor().start(&job);
                QElapsedTimer running;
                if (!QTest::qWaitFor([&] { return rig.status()->isRun(); }, support::waitBoundMs))
                    return QStringLiteral("the job's moves never ran");
                // The clock starts at the first Run report, so the five seconds are time in motion
                // and leave out the job's start-up.
                running.start();
                // The wait also ends when the job stops running, which would make "$H" legitimate.
                // The second isRun() tells the two endings apart, and an early stop is reported as
                // a missed set-up rather than as a wrong answer to "$H".
                if (!QTest::qWaitFor(
                        [&] { return running.elapsed() >= 5000 || !rig.status()->isRun(); },
                        support::waitBoundMs)
                    || !rig.status()->isRun())
                    return QString(FirmwareCase::missedSetUp
                        + QStringLiteral("the job was no longer running 5 s into it"));
                Console console;
                const QString refusal = refusalOf(console.type(rig, QStringLiteral("$H")));
                if (!refusal.contains(QLatin1String("A job is running")))
                    return QString(
                        QStringLiteral("\"$H\" was not refused for the job: ") + refusal);
                // The job has to run out after the refusal; otherwise the count of lines sent
                // would be taken from a program cut short.
                if (!runEnds(rig))
                    return QStringLiteral("the job did not end");
                if (done.count() != 1)
                    return QStringLiteral("the job failed");
                return rig.leave();
            },
            [&](const WireTrace &wire) {
                QStringList problems = linesNotSentOnce(wire, lines);
                if (wire.timesSent("$H") > 0)
                    problems << QStringLiteral("\"$H\" went to the controller");
                if (reportedHome(wire))
                    problems << QStringLiteral("the machine homed");
                problems << unexpectedAlarms(wire);
                // Idle at the end shows that neither the refused line nor the exit left the
                // machine held, homing or in alarm.
                if (!StatusReport::parse(wire.finalStatus).isAtRestIn({ "Idle" }))
                    problems << QStringLiteral("the machine was left as ")
                            + QString::fromLatin1(wire.finalStatus);
                return problems.join(QStringLiteral("; "));
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void aHomingInAFeedHoldIsRefused_data()
    {
        FirmwareCase::addBackendColumn();
        FirmwareCase::addBackendRows("plain GRBL", [](QTestData &) {});
    }
    // A move held by the feed hold, then "$H" and "$X" typed: the homing
    // cycle would wait for a resume nobody asked for, and every line behind
    // it with it; it is refused at once, the unlock behind it goes at once
    // and is answered once the operator resumes.
    void aHomingInAFeedHoldIsRefused()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        WireTrace trace;
        // In GRBL $110 is the X rate limit and $120 the X acceleration. 3000 mm/min is 50 mm/s,
        // which at 10 mm/s² takes 5 s and 125 mm to reach, so a rapid lasts long enough to be
        // caught in motion.
        const QString problem = FirmwareCase::run(
            backend, *m_rig, false, { "--preset", "$110=3000", "--preset", "$120=10" },
            [&](StationRig &rig, support::FirmwareBackend &) {
                Console console;
                console.type(rig, QStringLiteral("G0 X500"));
                if (!QTest::qWaitFor([&] { return rig.status()->isRun(); }, support::waitBoundMs))
                    return QStringLiteral("the move never ran");
                // Real-time bytes are written straight to the connection, since GRBL takes them
                // out of the stream at once and does not answer them as lines.
                rig.controller()->connection->writeByte('!');
                // Hold:0 means the machine has stopped; while it still slows down GRBL reports
                // Hold:1. The homing line is typed only after the stop, so its refusal is for the
                // hold and not for motion.
                if (!QTest::qWaitFor([&] { return rig.status()->isHold0(); }, support::waitBoundMs))
                    return QStringLiteral("the feed hold never completed");
                const QString refusal = refusalOf(console.type(rig, QStringLiteral("$H")));
                if (!refusal.contains(QLatin1String("it homes only from Idle or Alarm")))
                    return QString(
                        QStringLiteral("\"$H\" was not refused for the hold: ") + refusal);
                // Checked without any wait: the unlock must have gone by the time type() returns.
                // A homing line left in the queue would keep it back and fail here.
                const auto unlock = console.type(rig, QStringLiteral("$X"));
                if (!unlock->isSent())
                    return QStringLiteral("the unlock behind the homing line was held");
                // The answer to the unlock is awaited only after this resume, because it is not
                // expected while the machine is held.
                rig.controller()->connection->writeByte('~');
                if (!QTest::qWaitFor(
                        [&] { return unlock->isOk() || unlock->isError(); }, support::waitBoundMs))
                    return QStringLiteral("the unlock was not answered after the resume");
                if (!unlock->isOk())
                    return QString(
                        QStringLiteral("the unlock was answered ") + unlock->responseText());
                return rig.leave();
            },
            [](const WireTrace &wire) {
                QString problem = StopVerdict().problem(wire);
                if (wire.timesSent("$H") > 0)
                    problem += QStringLiteral("; \"$H\" went to the controller");
                return problem;
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void aStartThatCannotStartNowIsRefused_data()
    {
        FirmwareCase::addBackendColumn();
        QTest::addColumn<bool>("board");
        // QTest checks each cell's type against its column, so the rows must supply exactly a char
        // here, which is why 0x84 is cast. The reason is the beginning of the refusal, not its
        // whole text.
        QTest::addColumn<char>("halt");
        QTest::addColumn<QString>("reason");
        FirmwareCase::addBackendRows("a console move held, board",
            [](QTestData &row) { row << true << '!' << QStringLiteral("The machine is Hold"); });
        FirmwareCase::addBackendRows("the door's hold, plain GRBL", [](QTestData &row) {
            row << false << char(0x84) << QStringLiteral("The machine is Door");
        });
    }
    // A start while the machine is held is refused with its reason, and
    // never kept: once the machine rests, and after a Reset, nothing of the
    // program goes.
    void aStartThatCannotStartNowIsRefused()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        QFETCH(bool, board);
        QFETCH(char, halt);
        QFETCH(QString, reason);
        // Kept in one variable so that the line put into the program and the line searched for in
        // the trace cannot drift apart.
        const QByteArray jobLine = "G1 X7 F600";
        GCodeProgram job;
        support::loadGantryProgram(
            &job, QStringLiteral("G21 G90\n%1\nM30").arg(QString::fromLatin1(jobLine)));
        WireTrace trace;
        const QString problem = FirmwareCase::run(
            backend, *m_rig, board, { "--preset", "$110=3000", "--preset", "$120=10" },
            [&](StationRig &rig, support::FirmwareBackend &) {
                Console console;
                console.type(rig, QStringLiteral("G0 X300"));
                if (!QTest::qWaitFor([&] { return rig.status()->isRun(); }, support::waitBoundMs))
                    return QStringLiteral("the move never ran");
                rig.controller()->connection->writeByte(halt);
                // Which of the two states comes depends on the row's halt byte, so either is
                // accepted. The stop must be complete before the later reset: GRBL raises an alarm
                // when reset in motion, and the verdict admits none.
                if (!QTest::qWaitFor(
                        [&] { return rig.status()->isHold0() || rig.status()->isDoorAtRest(); },
                        support::waitBoundMs))
                    return QStringLiteral("the hold never completed");
                QSignalSpy refusals(&rig.executor(), &MainExecutor::startRefused);
                rig.executor().start(&job);
                // wait() counts only signals that arrive after it is called, so the refusal has to
                // come through the event loop once start() has returned.
                if (!refusals.wait(support::waitBoundMs))
                    return QStringLiteral("the start was neither made nor refused");
                const QString refused = refusals.first().first().toString();
                if (!refused.startsWith(reason))
                    return QString(
                        QStringLiteral("the start was refused for another reason: ") + refused);
                // Rest, then the operator's Reset, then reports at rest.
                rig.controller()->reset();
                if (!QTest::qWaitFor([&] { return rig.status()->isIdle(); }, support::waitBoundMs))
                    return QStringLiteral("no Idle after the reset");
                // The spy starts empty after Idle, so ten fresh reports must arrive. They give a
                // start that was kept back time to show itself before the executor is checked.
                QSignalSpy reports(rig.status(), &controller::CncStatus::reported);
                if (!QTest::qWaitFor([&] { return reports.count() >= 10; }, support::waitBoundMs))
                    return QStringLiteral("no reports after the reset");
                if (rig.executor().isExecuting())
                    return QStringLiteral("the refused start ran after all");
                return rig.leave();
            },
            [&](const WireTrace &wire) {
                QStringList problems = unexpectedAlarms(wire);
                // "G21 G90" is the program's first line, so it would betray a start that got no
                // further than its opening; the move would betray one that did.
                for (const QByteArray &line : { jobLine, QByteArray("G21 G90") }) {
                    if (wire.timesSent(line) > 0)
                        problems << QStringLiteral("the program's %1 went to the controller")
                                        .arg(QString::fromLatin1(line));
                }
                return problems.join(QStringLiteral("; "));
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void aJobHomesAfterItsOwnMove_data()
    {
        FirmwareCase::addBackendColumn();
        FirmwareCase::addBackendRows("board", [](QTestData &) {});
    }
    // A job that moves and then homes: its homing line waits for its move's
    // end and the machine at rest, then homes; the exit cuts the cycle
    // (ALARM:6).
    void aJobHomesAfterItsOwnMove()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        GCodeProgram job;
        // The move is relative, so from X 0 it ends at X 5, the position the verdict looks for
        // just before "$H".
        support::loadGantryProgram(&job, QStringLiteral("G91 G0 X5\n$H"));
        WireTrace trace;
        const QString problem = FirmwareCase::run(
            backend, *m_rig, true, homingOn,
            [&](StationRig &rig, support::FirmwareBackend &) {
                rig.executor().start(&job);
                // Waits for the cycle to begin, not to end: with the switches never closing it
                // would seek for a long time, so leaving while it runs is intended.
                if (!QTest::qWaitFor([&] { return rig.status()->isHome(); }, support::waitBoundMs))
                    return QStringLiteral("the job never homed");
                return rig.leave();
            },
            [](const WireTrace &wire) {
                QStringList problems;
                if (wire.timesSent("$H") != 1)
                    problems << QStringLiteral("\"$H\" went %1 times").arg(wire.timesSent("$H"));
                // Ends up as the last report before "$H" went, which is what the station could
                // know when it sent the line. A report such as Run at 3.200 would fail both on
                // state and on position.
                QByteArray before;
                for (const WireTrace::Event &event : wire.events) {
                    if (event.kind == WireTrace::Event::StationLine && event.text == "$H")
                        break;
                    if (event.kind == WireTrace::Event::Report)
                        before = event.text;
                }
                const StatusReport last = StatusReport::parse(before);
                if (last.state != "Idle" || !last.position.startsWith("5.000"))
                    problems << QStringLiteral("\"$H\" went on the report ")
                            + QString::fromLatin1(before);
                // Leaving in mid-cycle resets the controller, which GRBL answers with ALARM:6 and
                // stays in Alarm. The verdict therefore expects a soft reset, that one alarm, and
                // Alarm as the state of rest.
                StopVerdict cut;
                cut.halt = StopVerdict::softReset;
                cut.allowedAlarm = "ALARM:6";
                cut.restStates = { "Alarm" };
                problems << cut.problem(wire);
                // The stop verdict adds an empty string when it finds nothing. Left in beside
                // another entry it would put a stray separator into the message.
                problems.removeAll(QString());
                return problems.join(QStringLiteral("; "));
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

// The test class carries Q_OBJECT inside a .cpp, so its generated moc code has to be included
// here, after the class definition.
QTEST_MAIN(tst_FirmwareHoming)
#include "tst_firmwarehoming.moc"
