#pragma once

#include "support/boardscript.h"
#include "support/fakecontroller.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QVector>

#include <array>
#include <deque>

namespace support {

// The machine behind a fake controller as GRBL 1.1 keeps it: a state, a
// position that moves at the feed of the line it runs, the spindle and the
// coolant. Every status poll gets a report of it ("<Run|MPos:..|FS:f,s|..>").
// Moves ("G0", "G1"), jogs ("$J=") and the spindle ("M3 S..", "M5") are
// answered "ok" once planned, the queries as the board or plain GRBL answers
// them, anything else "ok". The real-time bytes act as the firmware's do:
// the feed hold decelerates a run to Hold:0 and cancels a jog, the jog cancel
// (0x85) ends a jog at Idle, the soft reset (0x18) drops every line, switches
// the spindle and the coolant off, keeps the position and leaves Alarm when
// it cut a motion, else Idle, with the banner. The board also stops on its
// stop byte (0x19: motion, spindle and coolant, at Idle); plain GRBL ignores
// that byte and does not identify itself ("$458" is refused).
class FakeMachine : public QObject
{
public:
    enum class Kind { Board, PlainGrbl };
    FakeMachine(FakeController &peer, Kind kind);

    // How long a feed hold or a jog cancel takes to bring a motion to rest;
    // the reported rate falls evenly meanwhile.
    void setDecelerationMs(int ms) { m_decelerationMs = ms; }

    // The next `times` arrivals of the real-time byte do nothing.
    void ignoreNext(char byte, int times = 1) { m_ignored[uchar(byte)] += times; }
    // While on, a feed hold and the board's stop byte leave a run or a jog
    // going (it reports Run or Jog at its feed, as a controller that lost
    // its hold does); only the soft reset stops it.
    void setKeepsRunning(bool on) { m_keepsRunning = on; }
    // The planner holds this many blocks (0: no limit); a jog line that
    // finds it full waits, unanswered, until a block ends, or until a jog
    // cancel has brought the machine to rest: then it is planned to the
    // target it was parsed with, as GRBL does.
    void setPlannerBlocks(int blocks) { m_plannerBlocks = blocks; }
    // The spindle turns at this speed (0: stopped), as after "M3 S..".
    void setSpindle(int speed) { m_spindleSpeed = speed; }

    Kind kind() const { return m_kind; }
    // "Idle", "Run", "Jog", "Hold:0", "Hold:1", "Alarm", as the report says.
    QByteArray state();
    bool isSpindleOn() const { return m_spindleSpeed > 0; }
    bool isCoolantOn() const { return m_coolant; }
    double x();
    int resetCount() const { return m_resets; }
    // Lines read and not yet answered (jog lines waiting for room).
    int linesWaiting() const { return int(m_waiting.size()); }
    // Still, with nothing left to plan and the spindle and the coolant off.
    bool isAtRestAndOff();
    QByteArray statusReport();

    // What the board or GRBL answers to the station's queries.
    BoardScript script;

private:
    enum class State { Idle, Run, Jog, Hold, Alarm };
    using Position = std::array<double, 3>;
    struct Block
    {
        Position target;
        double feed; // mm/min
        bool jog;
    };

    void onLine(const FakeController::Line &line);
    void onRealtime(char byte);
    bool answerQuery(const FakeController::Line &line);
    // The target and the feed of a move or a jog line; false when it has none.
    bool parseMotion(const QByteArray &text, bool jog, Block *block) const;
    void plan(const Block &block);
    // Plans and answers the waiting jog lines the planner has room for;
    // none while a halt is under way.
    void serveWaiting();
    // Moves the position along the blocks up to now.
    void advance();
    void halt(State after);
    void softReset();
    double now() const { return double(m_clock.nsecsElapsed()) / 1e9; }
    double currentFeed();

    FakeController &m_peer;
    const Kind m_kind;
    QElapsedTimer m_clock;
    State m_state = State::Idle;
    Position m_position { 0, 0, 0 };
    // Where the last parsed line ends: relative lines start here.
    Position m_parserPosition { 0, 0, 0 };
    bool m_relative = false;
    std::deque<Block> m_blocks;
    double m_headStartedAt = 0;
    Position m_headStart { 0, 0, 0 };
    // A halt under way: when it ends and the state it ends in.
    double m_haltEndsAt = -1;
    State m_afterHalt = State::Idle;
    int m_spindleSpeed = 0;
    bool m_coolant = false;
    bool m_keepsRunning = false;
    int m_plannerBlocks = 0;
    int m_decelerationMs = 150;
    int m_resets = 0;
    struct Waiting
    {
        FakeController::Line line;
        Block block;
    };
    std::deque<Waiting> m_waiting;
    std::array<int, 256> m_ignored {};
};

} // namespace support
