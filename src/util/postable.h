#pragma once

#include "uniquefunction.h"

class QObject;

// A call without arguments that is posted into an object's thread.
using PostedCall = UniqueFunction<void()>;

// Queues the call into the target's thread. It runs on a later turn of that
// thread's event loop, never inside this function, and not at all when the
// target is destroyed first. Posted while a batch of postBatched runs, it
// ends that batch's rounds: what the batch posts after it runs after it. A
// null target drops the call. Any thread may post.
void postToThread(QObject *target, PostedCall call);

// Like postToThread, for hot paths that defer small steps many times a
// second: in the application's thread, the calls posted this way between two
// turns of the event loop share a single posted event and run one after the
// other, in the order posted, on the next turn. The calls they post in turn
// run in further rounds of that turn, after them, up to a limit that leaves
// the event loop its turns. A call whose target is destroyed first does not
// run. Any other call goes through postToThread.
void postBatched(QObject *target, PostedCall call);

// Held by a handler that the event loop runs in the application's thread,
// such as a device's readyRead: a batch that the handler's calls start runs
// when the loop's turn ends, not through a posted event, which saves the loop
// a wake-up. Plain posts the handler makes keep their order with the batch's
// calls, which are then posted after all.
class BatchAtTurnEnd
{
public:
    BatchAtTurnEnd();
    ~BatchAtTurnEnd();

    BatchAtTurnEnd(const BatchAtTurnEnd &) = delete;
    BatchAtTurnEnd &operator=(const BatchAtTurnEnd &) = delete;

private:
    bool m_held = false;
};

// Whether calls posted with postBatched wait to run in the application's
// thread: the rest of a burst, such as the replies the link has still to take
// in this turn. Work that can wait for them, as a repaint can, waits.
bool batchedCallsWaiting();

// Like postBatched, except when called while such a batch runs: the call then
// runs once the batch's rounds are done, on the same turn. For a step that
// gathers what those calls produce, such as sending out the lines they wrote.
void postAfterBatch(QObject *target, PostedCall call);

// Deletes the object in the application's thread once the batch that runs is
// done, or on the next turn; as deleteLater, never inside an event loop or
// batch entered after this call. Objects of other threads get deleteLater.
// For objects nobody else deletes.
void deleteAfterBatch(QObject *object);

// Runs the call in the target's thread after the delay, through a single-shot
// timer whose context is the target: coarse from 2000 ms up, precise below.
// The call is dropped when the target is destroyed first.
void postDelayedToThread(QObject *target, int delayMs, PostedCall call);

// A second base next to QObject for classes that defer work to a later turn
// of the event loop, or hand it to another thread.
class Postable
{
public:
    explicit Postable(QObject *target);
    virtual ~Postable();

    Postable(const Postable &) = delete;
    Postable &operator=(const Postable &) = delete;

    QObject *target() const { return m_target; }

    virtual void post(PostedCall call);
    virtual void postDelayed(int delayMs, PostedCall call);

private:
    QObject *m_target;
};
