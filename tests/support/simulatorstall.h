#pragma once

#include "support/wiretrace.h"

#include <QString>

namespace support {

// The simulator harness, starved of processor time, has been seen to stall
// where the firmware never does: reports of a motion (Run, Jog, Home, or a
// hold still braking: Hold:1, Door:2, Door:3) at one position for minutes.
// A completed hold at one position is rest, whatever rate it prints. Or,
// starved the other way, its stepper ran the segments dry mid-block: Idle
// at one position with a line the station sent left unanswered. Empty
// when the trace shows no such stretch longer than the limit, otherwise what
// it shows. The firmware's own reports decide, never the station's verdict.
QString simulatorStall(const WireTrace &trace, double limitSeconds = 10);

} // namespace support
