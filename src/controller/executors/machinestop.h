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

// The stop every way of ending a job takes on the wire, once the caller has
// cleared and holds the send queue: feed hold (unless the machine holds
// already), the stop delay, then the stop byte. After the delay, on the
// context's thread, `wanted` says whether the stop still is (a reset or a
// closed link meanwhile has stopped the machine by itself); only then the
// stop byte goes and `stopped` runs. At once when the link is closed. Nothing
// runs once the context is gone.
void stopMachine(Controller *controller, QObject *context, std::function<bool()> wanted,
    std::function<void()> stopped);

} // namespace controller
