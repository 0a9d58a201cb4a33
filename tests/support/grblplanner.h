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
// after it wait unread. The blocks run one after the other, each for its
// length at its rate, without acceleration. The jog cancel (0x85) drops every
// planned block and stops the machine where it is; then the waiting line is
// planned to its old target, and the unread lines run as new jogs. A "$J="
// line without a feed is refused with "error:22". Lines that are not jogs go
// to the responder given, in order.
class GrblPlanner : public QObject
{
    Q_OBJECT
public:
    static constexpr int capacity = 15;
    using Position = QVector<double>;

    // The axes are X, Y, Z and as many more as maxRates has (mm/min each).
    GrblPlanner(FakeController *peer, const QVector<double> &maxRates,
        FakeController::Responder otherLines);

    // The machine position now, in mm.
    Position position();
    // "<Jog|MPos:x,y,z|FS:rate,0>", or Idle at rest: the status report.
    QByteArray statusReport();

    // Every block planned so far, and those planned after the last cancel.
    int plannedCount() const { return m_plannedCount; }
    int plannedAfterLastCancel() const { return m_plannedAfterCancel; }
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
        double rate; // mm/min
        double seconds;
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
    // Runs the blocks up to now.
    void advance();
    void scheduleRoom();
    double now() const { return double(m_clock.nsecsElapsed()) / 1e9; }

    FakeController *m_peer;
    QVector<double> m_maxRates;
    FakeController::Responder m_otherLines;
    QElapsedTimer m_clock;
    QTimer m_room;

    std::deque<Block> m_blocks;
    // Where the head block started, and when.
    Position m_start;
    double m_headStarted = 0;
    // Where the last parsed line ends: relative jogs start here.
    Position m_parserPosition;
    std::optional<Jog> m_waiting;
    QList<FakeController::Line> m_unread;

    int m_plannedCount = 0;
    int m_plannedAfterCancel = 0;
    int m_cancelCount = 0;
    int m_mostPlanned = 0;
    int m_waitedForRoom = 0;
};

} // namespace support
