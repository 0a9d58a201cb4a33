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
// counts as not stopping.
constexpr int stopSettleMarginMs = 1000;

// How long the axes may need to stop from their top rates; 1000 ms when the
// configuration does not say.
int stopDelayMs(const config::Config *config);

// The longest a stop may take from its first byte to its end: the settling,
// the check that the hold took and the wait for the machine at rest.
int longestStopMs(const config::Config *config);

// Whether the machine may be moving or its tool working: the last status
// report says Run, Jog, Home or Hold, or the spindle or the coolant on, or a
// line the station sent that may move the machine or switch its tool (G-code,
// a jog, a homing cycle; not a query or a setting) is still unanswered.
bool isMachineBusy(const Controller *controller);

// Whether the controller identified itself as the board, which stops on its
// own stop byte; a plain GRBL controller ignores that byte and is stopped by
// its soft reset once its hold has settled.
bool hasBoardStopByte(const Controller *controller);

// The stop every way of ending takes on the wire, once the caller has
// cleared and holds the send queue: the motion halted, by the jog cancel
// when one is given (a jog), else by the feed hold (unless the machine holds
// already); then the stop byte: the board's after the stop delay, a plain
// GRBL controller's soft reset once a report says the hold settled (Hold:0,
// Idle or Alarm). After the wait, on the context's thread, `wanted` says
// whether the stop still is (a reset or a closed link meanwhile has stopped
// the machine by itself); only then the stop byte goes. `stopped` runs once
// every line the station sent is answered and a report after the stop byte
// says the machine rests, or after stopRestWaitMs (with one warning and the
// controller's stillMovingAfterStop), if the stop still is wanted then.
//
// A machine that still reports Run, Jog or Home at a speed once the hold
// should have settled (the stop delay and stopSettleMarginMs) gets the feed
// hold and the stop byte again, then the soft reset, and the controller
// tells stopNotTaken with what was sent; one whose reported rate still falls
// is braking and is looked at again each stopSettleMarginMs, a few times.
// At once when the link is closed. Nothing runs once the context is gone.
void stopMachine(Controller *controller, QObject *context, std::function<bool()> wanted,
    std::function<void()> stopped, const std::function<void()> &cancelJog = {});

} // namespace controller
