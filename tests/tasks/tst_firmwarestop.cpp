#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "firmwaresilence.h"
#include "gcode/programs/gcodeprogram.h"
#include "support/firmwarecase.h"
#include "support/firmwaresuite.h"
#include "support/gantryprogram.h"
#include "support/stationrig.h"
#include "support/stopverdict.h"
#include "support/waitbound.h"

#include <QTest>
#include <QTimer>

#include <memory>

using namespace firmwaresilence;
using support::FirmwareCase;
using support::StationRig;
using support::WireTrace;

namespace {

// The board's stop delay once the station has read slowBraking: 5 s from
// 3000 mm/min at 10 mm/s^2, and its margin.
constexpr int readStopDelayMs = 6000;
// Another sender's lower acceleration: from the rate the stop comes at it
// brakes for 8 s and more, past that delay.
const QByteArray lowerAcceleration = "$120=3";
constexpr double lowerAccelerationSpeed = 1500;

} // namespace

// The station's stops against the GRBL 1.1 firmware in its simulator and
// against the fake machine, on the board and on plain GRBL behind the
// station's framing, where the station cannot see the machine: its reports
// withheld while another sender's rapid runs. Judged by the bytes on the
// wire and where the machine stood once the station had left.
class tst_FirmwareStop : public support::FirmwareSuite
{
    Q_OBJECT

private Q_SLOTS:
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
        rows("exit 1 s into the silence, board", true, 1.0, false);
        rows("exit 1 s into the silence, plain GRBL", false, 1.0, false);
        rows("exit 1.6 s into the silence, board", true, 1.6, false);
        rows("exit 1.6 s into the silence, plain GRBL", false, 1.6, false);
        rows("exit once silent, board", true, -1, false);
        rows("exit once silent, plain GRBL", false, -1, false);
        rows("abort of a job once silent, board", true, -1, true);
        rows("abort of a job once silent, plain GRBL", false, -1, true);
    }
    // Reports withheld, another sender's rapid with the spindle on: the
    // exit, or the Abort of a job, lets the firmware brake on its own
    // settings, which the station does not know, and never resets it into
    // the braking; plain GRBL's tool is off at the end. The last report, an
    // Idle from before the rapid, came before the exit and decides nothing,
    // also while it is younger than the silence limit (age, s; negative: once
    // the station found the reports silent, and the rapid at speed).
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
            backend, *m_rig, board,
            slowBraking + reportsWithheld + injectedToolRapid(foreignMoveAt),
            [&](StationRig &rig, support::FirmwareBackend &machine) {
                const QString late = intoTheSilence(rig, machine, age < 0 ? 1.0 : age);
                if (!late.isEmpty())
                    return late;
                if (abort)
                    rig.executor().start(&job);
                if (age < 0) {
                    if (!QTest::qWaitFor(
                            [&] { return rig.status()->isSilent(); }, support::waitBoundMs))
                        return QStringLiteral("the station did not find the reports silent");
                    if (const QString slow = atSpeed(machine); !slow.isEmpty())
                        return slow;
                }
                if (abort) {
                    rig.executor().stop(false);
                    if (!QTest::qWaitFor([&] { return !rig.executor().isExecuting(); },
                            support::waitBoundMs * 5))
                        return QStringLiteral("the aborted job did not end");
                }
                return rig.leave();
            },
            [&](const WireTrace &wire) {
                QString problem = stopOf(*m_rig, board, true).problem(wire);
                if (!hasMoved(wire))
                    problem += QStringLiteral("; the other sender's rapid never ran");
                return problem;
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void aStopReadsTheReportsThatComeBack_data()
    {
        FirmwareCase::addBackendColumn();
        QTest::addColumn<bool>("board");
        QTest::addColumn<bool>("slowerThanRead");
        const auto rows = [](const char *name, bool board, bool slowerThanRead) {
            FirmwareCase::addBackendRows(
                name, [=](QTestData &row) { row << board << slowerThanRead; });
        };
        rows("board", true, false);
        rows("plain GRBL", false, false);
        rows("board braking longer than its settings read say", true, true);
    }
    // Reports withheld, another sender's rapid with the spindle on, at
    // speed: the exit stops a machine it cannot see, and the reports come
    // back as its hold reaches the controller, while the machine brakes.
    // They reach the station and are read: the board's stop byte and plain
    // GRBL's soft reset wait until they show the machine at rest, also
    // where it brakes past the station's estimate (another sender lowered
    // its acceleration after the station read the settings): a hold under
    // way is braking whatever the estimate.
    void aStopReadsTheReportsThatComeBack()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        QFETCH(bool, board);
        QFETCH(bool, slowerThanRead);
        WireTrace trace;
        const QString problem = FirmwareCase::run(
            backend, *m_rig, board,
            slowBraking + reportsWithheld + injectedToolRapid(foreignMoveAt),
            [&](StationRig &rig, support::FirmwareBackend &machine) {
                if (slowerThanRead) {
                    if (!QTest::qWaitFor(
                            [&] {
                                return controller::stopDelayMs(rig.controller()->config.object())
                                    >= readStopDelayMs;
                            },
                            support::waitBoundMs))
                        return QStringLiteral("the station did not read the board's settings");
                    machine.control("INJECT " + lowerAcceleration);
                }
                const QString late = intoTheSilence(rig, machine, 1.0);
                if (!late.isEmpty())
                    return late;
                if (!QTest::qWaitFor(
                        [&] { return rig.status()->isSilent(); }, support::waitBoundMs))
                    return QStringLiteral("the station did not find the reports silent");
                const QString slow
                    = slowerThanRead ? atSpeed(machine, lowerAccelerationSpeed) : atSpeed(machine);
                if (!slow.isEmpty())
                    return slow;
                QTimer back;
                bool unmuted = false;
                QObject::connect(&back, &QTimer::timeout, &back, [&] {
                    if (!unmuted && machine.traceSoFar().stopBytes().contains('!')) {
                        unmuted = true;
                        machine.control("UNMUTE");
                    }
                });
                back.start(20);
                return rig.leave();
            },
            [&](const WireTrace &wire) {
                support::StopVerdict verdict = stopOf(*m_rig, board, true);
                verdict.stopByteAtRest = true;
                QString problem = verdict.problem(wire);
                if (!wire.reachedTheStationAfter('!'))
                    problem += QStringLiteral("; no report reached the station after the hold");
                return problem;
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_MAIN(tst_FirmwareStop)
#include "tst_firmwarestop.moc"
