#pragma once

#include <functional>

class QObject;

namespace controller {

class Controller;

namespace config {
class Config;
}

// How long the stop waits, after its stop byte, for every line answered and
// the machine at rest before it gives up and says so.
constexpr int stopRestWaitMs = 5000;
// How long past the stop delay a hold may take to settle before the machine
// counts as not stopping; also the span over which the stop judges whether
// the machine still brakes.
constexpr int stopSettleMarginMs = 1000;
// The longest a machine may brake once the stop began before it counts as
// not stopping: bounds the wait for a machine whose accelerations are low or
// unread.
constexpr int maxBrakingMs = 30000;

// How long the axes may need to stop from their top rates; 1000 ms when the
// configuration does not say.
int stopDelayMs(const config::Config *config);

// How long the axes need to brake from the rate (units per minute) at their
// lowest acceleration read ($120..$122); GRBL's default (10 mm/s^2) where
// none is read or there is no configuration, and at most maxBrakingMs.
int brakingMs(const config::Config *config, double rate);

// The longest a stop may take from its first byte to its end: the settling,
// the braking, the check that the hold took, the wait out of a braking no
// report shows, the tool's own stop and the wait for the machine at rest.
int longestStopMs(const config::Config *config);

// Whether the controller identified itself as the board, which stops on its
// own stop byte; a plain GRBL controller ignores that byte and is stopped by
// its soft reset once its hold has settled.
bool hasBoardStopByte(const Controller *controller);

// Whether a stop runs on the controller's link: nothing that may move the
// machine starts until it has ended.
bool isStopUnderWay(const Controller *controller);

// The stop every way of ending takes on the wire, once the caller has
// cleared and holds the send queue. One runs on a link at a time: a stop
// asked for while one runs joins it, and each asker is told its end. While
// it runs the send queue refuses every line that may act. It ends at the
// latest with its link or a reset of the controller, before a new link or
// session begins, and sends nothing after its end.
//
// The motion is halted by the jog cancel when one is given (a jog), else by
// the feed hold (unless the machine is known to hold); then the stop byte:
// at once for a machine known to stand (its last report fresh, Hold:0 with
// no cycle start since, or Idle or Alarm with nothing since that may move
// it), else the board's after the stop delay, a plain GRBL controller's soft
// reset once reports a poll period apart say the hold settled (Hold:0, Idle
// or Alarm; RestSince). The board's stop byte too waits for such reports
// while fresh ones show the machine braking at its delay. Braking is judged
// with the board's settings read, GRBL's defaults for any other controller. After the wait, on the
// controller's thread, `wanted` says whether the stop still is (a reset or a
// closed link meanwhile has stopped the machine by itself); only then the
// stop byte goes. `stopped` runs once every line the station sent is
// answered and a report after the stop byte says the machine rests with its
// tool off, or after stopRestWaitMs (with one warning and the controller's
// stillMovingAfterStop), if the stop still is wanted then.
//
// No soft reset goes while the reports say the machine brakes (Hold:1, or a
// Run, Jog or Home whose rate or position still advances). Braking is judged
// over time: until the axes could have stopped from the stop's rate
// (brakingMs, or the stop delay when longer) and stopSettleMarginMs, any
// motion is braking; after that a machine whose rate, averaged over each
// stopSettleMarginMs, still falls, or that reports a hold under way (Hold:1,
// Door:2), brakes on, up to maxBrakingMs. A run or a jog
// that keeps its rate past that time did not take the stop: it gets the feed
// hold and the board's stop byte again; one that keeps its rate two spans
// after those gets the soft reset, and the controller tells stopNotTaken
// with what was sent (and, when the controller answers that reset with
// ALARM:3, logs once that the position was lost). One that
// brakes past maxBrakingMs gets the feed hold and the stop byte again and
// nothing more, and the controller tells stopStateUnknown.
//
// A controller whose reports are silent (CncStatus::isSilent), when the stop
// begins or while it runs, has a machine that may move, however it was last
// seen, and braking for as long as its settings say: it gets the feed hold
// (again, when the stop began on a known state, with the board's stop byte
// if that went already); the board its stop byte after the stop delay,
// plain GRBL, whose settings the station does not read, the safety door
// (0x84), with which GRBL brakes on its own settings and switches the
// spindle and the coolant off once it stands. Every report that comes
// meanwhile is read: plain GRBL's soft reset goes only once reports a poll
// apart show the machine at rest (Door:0, Hold:0, Idle), and the stop ends
// at rest as any other. Without such reports within stopRestWaitMs (longer
// while fresh ones show it braking) the stop ends with the machine left in
// its hold, and the controller tells stopStateUnknown with every byte the
// stop sent. A settled machine whose
// spindle or coolant is still on a while after the stop byte gets the stop
// byte again, then the soft reset, and the controller tells toolOnAfterStop.
//
// During the station's homing cycle the controller reports nothing and
// takes no feed hold: the stop sends the soft reset at once, which cuts the
// cycle before it set any position, and the controller tells homingCut.
//
// At once when the link is closed. The stop belongs to the controller and
// outlives its askers (a script, a macro, a dialog): once an asker is gone,
// the stop counts as wanted and that asker is not told its end.
void stopMachine(Controller *controller, QObject *asker, std::function<bool()> wanted,
    std::function<void()> stopped, const std::function<void()> &cancelJog = {});

} // namespace controller
