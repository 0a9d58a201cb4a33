#pragma once

#include "support/boardscript.h"
#include "support/fakecontroller.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <array>
#include <deque>
#include <optional>

namespace support {

// The machine behind a fake controller as GRBL 1.1h keeps it: a state, a
// position that moves at the modal feed (or the top rate for G0) of the line
// it runs, the spindle and the coolant; a feed move with no feed set is
// refused ("error:22"). Every status poll gets a report of it ("<Run|MPos:..|FS:f,s|..>").
// The top rates ($110..$112) and accelerations ($120..$122) are its settings:
// the lines written to it, or those its script lists for "$$".
//
// Lines are read one after another, as GRBL's reading loop takes them. Moves
// ("G0", "G1"), jogs ("$J=") and the spindle ("M3 S..", "M5") are answered
// "ok" once planned, the queries as the board or plain GRBL answers them,
// anything else "ok". A move that finds the planner full waits inside it, and
// a line that switches the spindle or the coolant, ends the program or
// dwells waits for the motion before it to end (GRBL's buffer sync); no line
// behind either is read meanwhile,
// queries and "$H" included. A settled hold reads no line until the cycle
// start, a jog brought to a stop none until it stands, the door none until it
// resumes. G-code while jogging is refused ("error:9"), a jog but at rest or
// behind a jog "error:8", and so are GRBL's own "$" commands but "$G" away
// from rest or an alarm.
//
// The real-time bytes act as the firmware's do. The feed hold brakes a run to
// Hold:0 (Hold:1 meanwhile) and cancels a jog; the jog cancel (0x85) ends a
// jog at Idle. The safety door (0x84, "[MSG:Check Door]") brakes a run as the
// feed hold does (Door:2) or cancels a jog, and once the machine stands
// switches the spindle and the coolant off (Door:0; at rest at once; the door
// reads closed); a cycle start brings them back after GRBL's waits (Door:3)
// and resumes. Each brakes at the axes' acceleration, for rate /
// acceleration, the position running on along the path and the reported rate
// falling in GRBL's steps (the same rate in reports close together, none over
// the last steps). The soft reset (0x18) answers the line waiting inside the
// planner, drops the others, switches the spindle and the coolant off, keeps
// the position and leaves Alarm when it cut a motion ("ALARM:3") or the
// machine was in Alarm (asking for an unlock: "$X" gives it), else Idle,
// with the banner. The board also stops on
// its stop byte (0x19): it drops the lines it holds, unanswered, brakes as
// the feed hold does (Hold:1), and then drops what it had planned and
// switches the spindle and the coolant off, at Idle; plain GRBL ignores that
// byte and does not identify itself ("$458" is refused).
//
// A homing cycle ("$H") is taken only at rest or in an alarm ("error:8" else)
// and with homing enabled ("$22", on unless set to 0: "error:5"); it takes
// the time set. Meanwhile the firmware reports nothing, reads no line and
// takes no real-time byte but the soft reset and the door, which cut it
// ("ALARM:6", "ALARM:7", then the homing's "ok" and the banner).
class FakeMachine : public QObject
{
public:
    enum class Kind { Board, PlainGrbl };
    FakeMachine(FakeController &peer, Kind kind);

    // The axes' acceleration ($120..$122), mm/s^2, where the settings do not
    // name it: a feed hold or a jog cancel brakes at it. The default is
    // quick, for suites that do not judge braking.
    void setAcceleration(double mmPerSecond2) { m_acceleration = mmPerSecond2; }
    // From the next feed hold or jog cancel on, no status report answers a
    // poll: a controller that falls silent while it brakes.
    void setSilentFromHalt(bool on) { m_silentFromHalt = on; }
    // While on, no status report answers a poll, and every line is answered
    // as before: a controller whose reports stop.
    void setReportsHeld(bool held) { m_silent = held; }
    // Reports are held from the answer to the next line with this text on.
    void holdReportsAfter(const QByteArray &line) { m_holdReportsAfter = line; }
    // The next `count` reports reach the station with one byte of their
    // state word changed, as line noise would, and as the simulator's
    // bridge does ("<Run|" becomes "<R]n|").
    void garbleReports(int count) { m_garbled = count; }

    // The next `times` arrivals of the real-time byte do nothing.
    void ignoreNext(char byte, int times = 1) { m_ignored[uchar(byte)] += times; }
    // While on, a feed hold and the board's stop byte leave a run or a jog
    // going (it reports Run or Jog at its feed, as a controller that lost
    // its hold does); only the soft reset stops it.
    void setKeepsRunning(bool on) { m_keepsRunning = on; }
    // While on, a feed hold is taken only after the next poll's report, which
    // still shows the state from before it: GRBL answers a poll before it
    // takes a hold that came in the same turn of its main loop.
    void setHoldAfterNextReport(bool on) { m_holdAfterNextReport = on; }
    // The planner holds this many blocks (0: no limit); a move or a jog line
    // that finds it full waits, unanswered, until a block ends, or until a
    // jog cancel has brought the machine to rest: then it is planned to the
    // target it was parsed with, as GRBL does. The lines behind it wait
    // unread; a soft reset answers it "ok" and drops them.
    void setPlannerBlocks(int blocks) { m_plannerBlocks = blocks; }
    // The spindle turns at this speed (0: stopped), as after "M3 S..".
    void setSpindle(int speed) { m_spindleSpeed = speed; }
    // The axes' top rate ($110..$112), mm/min, where the settings do not
    // name it: the rate of a G0, and the most of any move.
    void setTopRate(double mmPerMinute) { m_topRate = mmPerMinute; }
    // A setting as the firmware keeps it: the last "$n=" line written to it,
    // else the line its script answers to "$$", else the fallback.
    double setting(int number, double fallback) const;
    // How long a homing cycle takes; 0 (the default) ends it on the next turn
    // of the event loop.
    void setHomingMs(int ms) { m_homingMs = ms; }
    // The next move planned from rest is answered "ok" and then reported
    // once in the state from before it, as GRBL does when a report was
    // asked for before the line's cycle started (a second sender's poll).
    void reportOldStateAfterNextMove() { m_oldReportAfterMove = true; }
    // A line of another sender on the controller (a pendant, a second
    // program): run as the station's lines are, and answered to nobody.
    void runForeignLine(const QByteArray &text);
    // Another sender's real-time byte, taken as the station's are; a status
    // query's report goes to the link all the same.
    void runForeignRealtime(char byte) { onRealtime(byte); }

    Kind kind() const { return m_kind; }
    // "Idle", "Run", "Jog", "Hold:0", "Hold:1", "Door:0", "Door:2",
    // "Door:3", "Alarm", "Home", as the report says.
    QByteArray state();
    bool isSpindleOn() const { return m_spindleSpeed > 0; }
    bool isCoolantOn() const { return m_coolant; }
    double x();
    int resetCount() const { return m_resets; }
    // Soft resets that came while the machine moved or braked.
    int resetsInMotion() const { return m_resetsInMotion; }
    // How long the last feed hold or jog cancel braked.
    int lastHaltMs() const { return m_lastHaltMs; }
    // Lines received and not yet answered: the one waiting for room or for
    // the motion before it to end, and those behind it.
    int linesWaiting() const;
    // Still, the spindle and the coolant off: Idle with no line left to
    // read, or Hold:0 or Door:0 (never Alarm).
    bool isAtRestAndOff();
    bool isHoming() const { return m_state == State::Home; }
    // Homing cycles the soft reset cut.
    int homingsCut() const { return m_homingsCut; }
    QByteArray statusReport();

    // What the board or GRBL answers to the station's queries.
    BoardScript script;

private:
    enum class State { Idle, Run, Jog, Hold, Alarm, Home, Door };
    using Position = std::array<double, 3>;
    struct Block
    {
        Position target;
        double feed; // mm/min
        bool jog;
    };
    // The most an axis setting from this number on ($110, $120) allows along
    // the direction, where each axis has its own limit.
    double alongAxes(const Position &direction, int firstSetting, double fallback) const;
    void storeSetting(int number, const QByteArray &line);

    // A line as it came, and whether another sender's (answered to nobody).
    struct Incoming
    {
        FakeController::Line line;
        bool foreign;
    };
    struct Waiting
    {
        Incoming incoming;
        Block block;
    };

    void onLine(const FakeController::Line &line);
    // Reads the lines received, in order, as far as the firmware reads now.
    void readLines();
    bool isReading() const;
    bool hasRoom() const;
    // The line waits for the motion planned before it to end: it switches
    // the spindle or the coolant or changes the speed of a turning spindle,
    // ends or pauses the program (M0, M1, M2, M30) or dwells (G4).
    bool waitsForMotion(const QByteArray &text) const;
    void execute(const Incoming &incoming);
    void executeSystem(const Incoming &incoming);
    void planOrWait(const Incoming &incoming, const Block &block);
    void answer(const Incoming &incoming, const QByteArray &text);
    void startHoming(const Incoming &incoming);
    void endHoming();
    void onRealtime(char byte);
    void actOn(char byte);
    bool answerQuery(const Incoming &incoming);
    // The target and the feed of a move or a jog line; false when it has none.
    bool parseMotion(const QByteArray &text, bool jog, Block *block) const;
    void plan(const Block &block);
    // Moves the position along the blocks up to now.
    void advance();
    // Where the machine is this far along the blocks from the head's start.
    Position alongPath(double distance) const;
    void halt(State after);
    void softReset();
    // Ends a homing cycle with this alarm, as a reset does.
    void cutHoming(const QByteArray &alarm);
    void sendBanner();
    // As the door's hold does, keeping what comes back on the resume.
    void switchToolOff();
    void openDoor();
    void stopBoard();
    void closeDoorAndResume();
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
    // The modal motion (G0 or a feed move) and feed, mm/min.
    bool m_rapid = true;
    double m_feed = 0;
    std::deque<Block> m_blocks;
    double m_headStartedAt = 0;
    Position m_headStart { 0, 0, 0 };
    // A halt under way: when it began and ends, from where along the path
    // and at what rate (mm/s), and the state it ends in.
    double m_haltStartedAt = 0;
    double m_haltEndsAt = -1;
    double m_haltFrom = 0;
    double m_haltRate = 0;
    State m_afterHalt = State::Idle;
    bool m_haltDropsPlan = false;
    bool m_haltSwitchesToolOff = false;
    // The door's resume: when the coolant comes back and when it ends; what
    // the door switched off.
    double m_coolantBackAt = -1;
    double m_restoreEndsAt = -1;
    int m_restoreSpindle = 0;
    bool m_restoreCoolant = false;
    int m_spindleSpeed = 0;
    bool m_coolant = false;
    bool m_keepsRunning = false;
    bool m_holdAfterNextReport = false;
    bool m_holdPending = false;
    int m_plannerBlocks = 0;
    double m_acceleration = 200;
    double m_topRate = 3000;
    int m_homingMs = 0;
    int m_homingsCut = 0;
    Incoming m_homingLine;
    bool m_oldReportAfterMove = false;
    bool m_silentFromHalt = false;
    bool m_silent = false;
    int m_garbled = 0;
    QByteArray m_holdReportsAfter;
    int m_resets = 0;
    int m_resetsInMotion = 0;
    int m_lastHaltMs = 0;
    std::deque<Incoming> m_unread;
    std::optional<Waiting> m_inPlanner;
    // A line that changes the tool, waiting for the motion before it.
    std::optional<Incoming> m_inSync;
    // Reads again while a line waits for room.
    QTimer m_readAgain;
    std::array<int, 256> m_ignored {};
};

} // namespace support
