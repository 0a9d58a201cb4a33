#pragma once

#include <functional>

class QObject;

namespace controller {

class Controller;

namespace config {
class Config;
}

// How long the axes may need to stop from their top rates; 1000 ms when the
// configuration does not say.
int stopDelayMs(const config::Config *config);

// Whether the machine may be moving or its tool working: the last status
// report says Run, Jog, Home or Hold, or the spindle or the coolant on, or a
// line the station sent that may move the machine or switch its tool (G-code,
// a jog, a homing cycle; not a query or a setting) is still unanswered.
bool isMachineBusy(const Controller *controller);

// The stop every way of ending takes on the wire, once the caller has
// cleared and holds the send queue: the motion halted, by the jog cancel
// when one is given (a jog), else by the feed hold (unless the machine holds
// already); the stop delay; then the stop byte. After the delay, on the
// context's thread, `wanted` says whether the stop still is (a reset or a
// closed link meanwhile has stopped the machine by itself); only then the
// stop byte goes and `stopped` runs. At once when the link is closed. Nothing
// runs once the context is gone.
void stopMachine(Controller *controller, QObject *context, std::function<bool()> wanted,
    std::function<void()> stopped, const std::function<void()> &cancelJog = {});

} // namespace controller
