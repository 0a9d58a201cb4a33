#pragma once

#include "controller/controller.h"
#include "controller/executors/machinestop.h"
#include "support/firmwarebackend.h"
#include "support/firmwarecase.h"
#include "support/stationrig.h"
#include "support/stopverdict.h"
#include "support/waitbound.h"

#include <QStringList>
#include <QTest>
#include <QTimer>

#include <algorithm>

// What the firmware suites' stop cases set up: axes that brake for seconds,
// the reports held back from a line of the station's, another sender's
// rapid meanwhile, and the stop they owe such a machine.
namespace firmwaresilence {

// Axes that brake for seconds from their top rate: 3000 mm/min at 10 mm/s^2.
inline const QStringList slowBraking { "--preset", "$110=3000", "--preset", "$120=10" };
// Another sender's rapid, and when the bridge sends it (s after the link
// opened): past the session's start on busy cores.
inline const QString foreignMove = QStringLiteral("G0 X150");
inline constexpr double foreignMoveAt = 4;
// The station's line from which the reports are held back, for longer than
// any case: a query of GRBL's that moves nothing and that the station never
// sends by itself.
inline const QString muteLine = QStringLiteral("$N");
inline QStringList reportsWithheldFor(double seconds)
{
    return { QStringLiteral("--mute-status-after"), muteLine, QStringLiteral("--mute-seconds"),
        QString::number(seconds) };
}
inline const QStringList reportsWithheld = reportsWithheldFor(3600);

inline QStringList injected(double at)
{
    return { QStringLiteral("--inject"), QString::number(at), foreignMove };
}

// Another sender's rapid with the spindle on, long enough to reach most of
// the top rate of slowBraking (80 % is 4 s and 80 mm in): a stop then brakes
// for seconds, and a reset into it loses the position (ALARM:3).
inline const QString toolRapid = QStringLiteral("M3 S1000 G0 X300");
inline constexpr double topRate = 3000;
inline QStringList injectedToolRapid(double at)
{
    return { QStringLiteral("--inject"), QString::number(at), toolRapid };
}

// How often the case asks for a report of its own while it waits for the
// speed: the station asks a silent controller seldom, and the rapid stays
// near its top rate for a few seconds only.
inline constexpr int speedLookMs = 200;

// Waits until the controller's reports, held back from the station (its
// own queries while the reports are held back) or not, show the machine at
// this rate or faster; why not, when they never do.
inline QString atSpeed(support::FirmwareBackend &machine, double rate = 0.8 * topRate)
{
    double fastest = 0;
    const auto reached = [&] {
        for (const support::WireTrace::Event &event : machine.traceSoFar().reports())
            fastest = qMax(fastest, support::StatusReport::parse(event.text).rate);
        return fastest >= rate;
    };
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &look, [&] { machine.control("RAW 0x3f"); });
    look.start(speedLookMs);
    if (QTest::qWaitFor(reached, 5 * support::waitBoundMs))
        return QString();
    return QStringLiteral("the other sender's rapid never reached %1 mm/min (at most %2)")
        .arg(rate)
        .arg(fastest);
}

inline void boardAndPlainRows()
{
    support::FirmwareCase::addBackendColumn();
    QTest::addColumn<bool>("board");
    support::FirmwareCase::addBackendRows("board", [](QTestData &row) { row << true; });
    support::FirmwareCase::addBackendRows("plain GRBL", [](QTestData &row) { row << false; });
}

// The stop the station owes the machine: on the board the feed hold and its
// stop byte after the stop delay; on plain GRBL that it cannot see, the
// feed hold and the safety door, and its tool off at the end.
inline support::StopVerdict stopOf(support::StationRig &rig, bool board, bool unseen)
{
    support::StopVerdict verdict;
    if (board)
        verdict.boardStopDelayMs = controller::stopDelayMs(rig.controller()->config.object());
    verdict.door = unseen && !board;
    verdict.toolOff = !board;
    return verdict;
}

// Whether a report, held back or not, showed the machine away from where it
// started: the position at the end may be the start again (a job's last
// move).
inline bool hasMoved(const support::WireTrace &wire)
{
    const QVector<support::WireTrace::Event> reports = wire.reports();
    return std::any_of(
        reports.cbegin(), reports.cend(), [](const support::WireTrace::Event &event) {
            return !support::StatusReport::parse(event.text).position.startsWith("0.000,");
        });
}

// The station sends the line that starts the silence shortly before the
// other sender's rapid, then waits until the rapid has gone out and the
// silence is this old (s); why not, when it cannot.
inline QString intoTheSilence(
    support::StationRig &rig, support::FirmwareBackend &machine, double age)
{
    // A young silence starts shortly before the rapid; run once more, it
    // starts earlier where the station's line reached the controller after
    // the rapid (busy cores held it 0.4 s), and is that much older.
    const double lead = age >= 1 ? 1.0 : support::FirmwareCase::attempt() == 1 ? 0.25 : 0.6;
    const double muteAt = foreignMoveAt - lead;
    if (rig.sinceOpen() > muteAt)
        return QString(support::FirmwareCase::missedSetUp
            + QStringLiteral("the session came %1 s after the link, later than the silence")
                  .arg(rig.sinceOpen()));
    rig.runUntil(muteAt);
    rig.controller()->send(muteLine);
    if (!QTest::qWaitFor([&] { return machine.hasInjected() && rig.sinceReport() >= age; },
            support::waitBoundMs))
        return QStringLiteral("the other sender's rapid did not go out");
    return QString();
}

} // namespace firmwaresilence
