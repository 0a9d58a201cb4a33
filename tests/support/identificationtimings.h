#pragma once

#include "controller/controller.h"
#include "support/fakemachine.h"
#include "support/waitbound.h"

namespace support {

// The station's read timings against the machine. The board is asked again a
// second after a query the station gave up on, as the station asks any board:
// an answer that comes after its query's timeout (a busy machine) costs one
// attempt, never the session. Plain GRBL refuses the identification: one
// try, so that its refusal is told once, and that try waits for the refusal,
// which surely comes: given up after the default second on busy cores, its
// late refusal was never told.
inline controller::ReadTimings identificationTimings(FakeMachine::Kind kind)
{
    controller::ReadTimings timings;
    if (kind == FakeMachine::Kind::PlainGrbl) {
        timings.retryDelayMs = 3600000;
        timings.infoResponseTimeoutMs = waitBoundMs;
    }
    return timings;
}

} // namespace support
