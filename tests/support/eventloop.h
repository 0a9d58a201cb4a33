#pragma once

namespace support {

// Runs one turn of the event loop: every call and event posted before this
// call is delivered; what they post in turn waits for the next turn.
void runOneTurn();

// Runs the given number of turns.
void runTurns(int count);

// Delivers pending deferred deletions (deleteLater) now.
void runDeferredDeletes();

} // namespace support
