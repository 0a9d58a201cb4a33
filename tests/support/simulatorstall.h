#pragma once

#include "support/wiretrace.h"

#include <QString>

namespace support {

// The simulator harness, starved of processor time, has been seen to stall
// where the firmware never does: reports of a motion or of a hold still
// braking (Run, Jog, Hold:1, a door hold braking, or any state at a rate
// above 0) at one position for minutes. Empty when the trace shows no such stretch longer than the
// limit, otherwise what it shows. The firmware's own reports decide, never
// the station's verdict.
QString simulatorStall(const WireTrace &trace, double limitSeconds = 10);

} // namespace support
