#include "controller/controller.h"
#include "controller/executors/machinestop.h"
#include "controller/machineaccount.h"
#include "controller/status/cncstatus.h"
#include "firmwaresilence.h"
#include "machine/jogcontroller.h"
#include "support/firmwarecase.h"
#include "support/firmwaresuite.h"
#include "support/stationrig.h"
#include "support/stopverdict.h"
#include "support/waitbound.h"

#include <QTest>

using namespace firmwaresilence;
using support::FirmwareCase;
using support::StationRig;
using support::WireTrace;

namespace {

// The operator's move at the console.
const QByteArray consoleMove = "G0 X300";
const QByteArray keyMark = "MARK the stop key";
// The hold follows the key at once; the bound leaves busy cores room.
constexpr double holdWithinS = 0.5;
// The machine brakes from the little speed it had reached: far short of
// the move's end.
constexpr double stopsShortOf = 200;

// Empty when the feed hold went within holdWithinS of the key's mark and
// the machine ended short of stopsShortOf, else what the wire shows.
QString heldAtTheKey(const WireTrace &wire)
{
    double keyAt = -1;
    double holdAt = -1;
    for (const WireTrace::Event &event : wire.events) {
        if (keyAt < 0 && event.kind == WireTrace::Event::Note
            && event.text.startsWith("- " + keyMark))
            keyAt = event.at;
        if (holdAt < 0 && event.kind == WireTrace::Event::Realtime && event.text == "!")
            holdAt = event.at;
    }
    QStringList problems;
    if (keyAt < 0)
        problems << QStringLiteral("the key's mark is not in the trace");
    else if (holdAt < 0)
        problems << QStringLiteral("no feed hold after the stop key");
    else if (holdAt - keyAt > holdWithinS)
        problems << QStringLiteral("the feed hold went %1 s after the stop key")
                        .arg(holdAt - keyAt, 0, 'f', 3);
    const QByteArray position = support::StatusReport::parse(wire.finalStatus).position;
    if (position.split(',').value(0).toDouble() >= stopsShortOf)
        problems << QStringLiteral("the machine ran on to %1").arg(QString::fromLatin1(position));
    return problems.join(QStringLiteral("; "));
}

// Empty when the wire shows the stop the machine is owed, begun by the
// key, else what it shows.
QString keyStopProblem(const support::StopVerdict &owed, const WireTrace &wire)
{
    QStringList problems { owed.problem(wire), heldAtTheKey(wire) };
    problems.removeAll(QString());
    return problems.join(QStringLiteral("; "));
}

// The key's stop has ended, or none began, and the reports show the
// machine at rest: where it stands now is the key's doing, not the exit's.
bool stoodAfterTheKey(StationRig &rig)
{
    return QTest::qWaitFor(
        [&] {
            return !controller::isStopUnderWay(rig.controller())
                && controller::MachineAccount(rig.controller()).isKnownAtRest();
        },
        support::waitBoundMs * 2);
}

// The operator's stop key, marked in the trace; once the machine stands
// after it the station leaves. Empty when it did, else why not.
QString pressTheStopKey(StationRig &rig, support::FirmwareBackend &machine)
{
    machine.control(keyMark);
    rig.jog().requestStop();
    if (!stoodAfterTheKey(rig))
        return QStringLiteral("the machine was not seen at rest after the key");
    return rig.leave();
}

} // namespace

// The stop key against the GRBL 1.1 firmware in its simulator and against
// the fake machine, on the board and on plain GRBL behind the station's
// framing: it stops whatever may be moving, also a move that no report has
// shown yet, and one the station cannot see.
class tst_FirmwareStopKey : public support::FirmwareSuite
{
    Q_OBJECT

private Q_SLOTS:
    void theStopKeyStopsAMoveNoReportHasShown_data() { boardAndPlainRows(); }
    // The key comes 0.05 s after the operator's move is on the wire, before
    // any report shows it running: the feed hold at once, then the stop.
    void theStopKeyStopsAMoveNoReportHasShown()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        QFETCH(bool, board);
        WireTrace trace;
        const QString problem = FirmwareCase::run(
            backend, *m_rig, board, slowBraking,
            [&](StationRig &rig, support::FirmwareBackend &machine) {
                const auto move = rig.controller()->send(QString::fromLatin1(consoleMove));
                if (!QTest::qWaitFor([&] { return move->isSent(); }, support::waitBoundMs))
                    return QStringLiteral("the move was not sent");
                QTest::qWait(50);
                return pressTheStopKey(rig, machine);
            },
            [&](const WireTrace &wire) {
                return keyStopProblem(stopOf(*m_rig, board, false), wire);
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void theStopKeyStopsAMoveInAYoungSilence_data()
    {
        FirmwareCase::addBackendColumn();
        FirmwareCase::addBackendRows("plain GRBL", [](QTestData &) {});
    }
    // The reports stop after an Idle; the operator's move goes, and the key
    // comes 1.5 s into the silence, before the station finds the reports
    // silent: the last report is an Idle from before the move, no rest.
    void theStopKeyStopsAMoveInAYoungSilence()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        WireTrace trace;
        const QString problem = FirmwareCase::run(
            backend, *m_rig, false, slowBraking + reportsWithheldFor(5),
            [&](StationRig &rig, support::FirmwareBackend &machine) {
                const auto mute = rig.controller()->send(muteLine);
                if (!QTest::qWaitFor([&] { return mute->isOk(); }, support::waitBoundMs))
                    return QStringLiteral("the line that starts the silence was not answered");
                rig.controller()->send(QString::fromLatin1(consoleMove));
                if (!QTest::qWaitFor(
                        [&] { return rig.sinceReport() >= 1.5; }, support::waitBoundMs))
                    return QStringLiteral("the reports did not stop");
                if (rig.status()->isSilent() || !rig.status()->isIdle())
                    return QString(FirmwareCase::missedSetUp
                        + QStringLiteral("the station had found the reports silent, or the "
                                         "last report was no Idle"));
                return pressTheStopKey(rig, machine);
            },
            // The station finds the reports silent while the stop runs.
            [&](const WireTrace &wire) {
                return keyStopProblem(stopOf(*m_rig, false, true), wire);
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_MAIN(tst_FirmwareStopKey)
#include "tst_firmwarestopkey.moc"
