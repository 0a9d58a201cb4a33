#pragma once

namespace support {

// Runs one turn of the event loop: every call and event posted before this
// call is delivered; what they post in turn waits for the next turn.
void runOneTurn();

// Runs the given number of turns.
void runTurns(int count);

// Delivers pending deferred deletions (deleteLater, deleteAfterBatch) now.
void runDeferredDeletes();

// Runs the events until the timers started before the call and due within
// ms have fired: timers fire in the order they are due, and a coarse one is
// late by a twentieth at most. False when that takes longer than the
// suites' bound on a wait (waitBoundMs).
bool passTimersDueWithin(int ms);

} // namespace support
