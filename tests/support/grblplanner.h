#pragma once

#include "support/fakecontroller.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <deque>
#include <optional>

namespace support {

// The planner of a GRBL 1.1 controller as jogging meets it, behind a fake
// controller. A "$J=" line is planned as one block, at its feed limited by
// the axes' maximum rates, and answered "ok" once planned; a line that finds
// the planner full waits, with the target it was parsed with, and the lines
// after it wait unread.
//
// With accelerations, the blocks are planned as GRBL plans them: every block
// so that the machine can still stop at the end of the last one planned,
// each run as a trapezoid at the acceleration its axes allow, and the speed
// at a junction limited by the angle between the blocks. Without, each block
// runs at its rate from its start to its end.
//
// The jog cancel (0x85) brings the machine to a stop along its path at that
// acceleration and then drops every planned block; lines that come while it
// stops are read once it stands: the waiting line is planned to its old
// target, and the unread lines run as new jogs. A "$J=" line without a feed
// is refused with "error:22". Lines that are not jogs go to the responder
// given, in order. A feed hold ('!') in a jog is its cancel, as GRBL takes
// it; at rest it holds the machine at Hold:0, refusing every jog with
// "error:8" until the cycle start ('~'). The soft reset (0x18) drops every
// block and line, and in motion answers "ALARM:3" and stays in Alarm
// (refusing jogs with "error:9").
class GrblPlanner : public QObject
{
    Q_OBJECT
public:
    static constexpr int capacity = 15;
    using Position = QVector<double>;

    // The axes are X, Y, Z and as many more as maxRates has (mm/min each);
    // accelerations in mm/s^2 per axis, none for a machine without.
    GrblPlanner(FakeController *peer, const QVector<double> &maxRates,
        FakeController::Responder otherLines, const QVector<double> &accelerations = {});

    // The machine time runs this many times faster than the wall clock: a
    // slow ramp in a short test.
    void setTimeScale(double scale);
    // The machine runs at most this long (seconds) between two status
    // polls: a station whose process could not run on a busy machine, for
    // whatever reason, polled nothing meanwhile, and its pacing is judged on
    // the turns it had. A stall of its own loop is then the benchmark's to
    // find. 0, the default, runs the machine on the wall clock alone.
    void followPolls(double mostBetweenPolls);
    // Reports carry "Bf:" with the free planner blocks, as "$10" asks for.
    void setReportsBuffer(bool reports) { m_reportsBuffer = reports; }

    // The machine position now, in mm.
    Position position();
    // Its speed now along the path, mm/min.
    double rate();
    // The machine time, seconds.
    double seconds();
    // "<Jog|MPos:x,y,z|FS:rate,0>" (with "|Bf:free,rx" when asked before
    // FS), or Idle at rest: the status report.
    QByteArray statusReport();

    // From now on: how long the machine takes to reach 90 % of the rate
    // (mm/min), and the lowest speed after that, until endWatch.
    void watchRate(double rate);
    void endWatch();
    // Machine seconds to 90 % of the rate watched, or -1 when not reached.
    double secondsToRate();
    // The lowest speed (mm/min) after it reached 90 %, -1 before.
    double lowestRateAfterReached();

    // Every block planned so far, and those planned after the last cancel.
    int plannedCount() const { return m_plannedCount; }
    int plannedAfterLastCancel() const { return m_plannedAfterCancel; }
    // Jog lines that arrived after the last cancel, planned or not.
    int jogLinesAfterLastCancel() const { return m_linesAfterCancel; }
    int cancelCount() const { return m_cancelCount; }
    // The most blocks the planner held at once, and how many jog lines found
    // it full.
    int mostPlanned() const { return m_mostPlanned; }
    int waitedForRoom() const { return m_waitedForRoom; }
    bool isMoving();

private:
    struct Block
    {
        Position target;
        Position unit;
        double length; // mm
        double nominal; // mm/s
        double acceleration; // mm/s^2
        double entryLimit; // mm/s, from the junction
        double exit = 0; // mm/s, as planned
    };
    struct Jog
    {
        FakeController::Line line;
        Position target;
        double feed;
    };

    void onLine(const FakeController::Line &line);
    void onRealtime(char byte);
    // Parses and plans what can be planned now, in order.
    void readLines();
    // The jog the line asks for; empty with the reply when it is refused.
    std::optional<Jog> parse(const FakeController::Line &line, QByteArray *refusal) const;
    void plan(const Jog &jog);
    // The exit speeds, from the last block (which stops) back to the head.
    void replan();
    // Runs the machine up to now, and a step of it.
    void advance();
    void step(double dt);
    void stopped();
    void reset();
    void finishHead();
    void scheduleRoom();
    void noteSpeed();
    double limit(const Position &unit, const QVector<double> &perAxis, double requested) const;
    double now() const;
    // The wall's seconds since the clock started, less those this thread
    // waited for a processor: a test process starved by others on a busy
    // machine ran neither the station nor the machine meanwhile, and the
    // station's pace is not to be judged by that wait.
    double runSeconds() const;
    // The run seconds the machine ran, each gap between polls cut to the
    // most the polls allow.
    double machineRunSeconds() const;
    void restartClock();

    FakeController *m_peer;
    QVector<double> m_maxRates;
    QVector<double> m_accelerations;
    FakeController::Responder m_otherLines;
    QElapsedTimer m_clock;
    qint64 m_waitedAtStartNs = 0;
    double m_timeScale = 1;
    double m_timeBase = 0;
    double m_mostBetweenPolls = 0;
    // The run seconds credited up to the last poll, and when it came.
    double m_creditedSeconds = 0;
    double m_lastPollAt = 0;
    bool m_reportsBuffer = false;
    QTimer m_room;

    std::deque<Block> m_blocks;
    // Where the head block started, how far along it the machine is, how
    // fast it goes (mm/s) and the time it was last run to.
    Position m_start;
    double m_done = 0;
    double m_speed = 0;
    double m_time = 0;
    // A cancel brings the machine to a stop.
    bool m_stopping = false;
    bool m_alarm = false;
    // Held at rest by a feed hold.
    bool m_held = false;
    // Where the last parsed line ends: relative jogs start here.
    Position m_parserPosition;
    std::optional<Jog> m_waiting;
    QList<FakeController::Line> m_unread;

    std::optional<double> m_watchedRate;
    double m_watchStart = 0;
    double m_reachedAt = -1;
    double m_lowestAfter = -1;

    int m_plannedCount = 0;
    int m_plannedAfterCancel = 0;
    int m_linesAfterCancel = 0;
    int m_cancelCount = 0;
    int m_mostPlanned = 0;
    int m_waitedForRoom = 0;
};

} // namespace support
