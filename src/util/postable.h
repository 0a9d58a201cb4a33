#pragma once

#include "uniquefunction.h"

class QObject;

// A call without arguments that is posted into an object's thread.
using PostedCall = UniqueFunction<void()>;

// Queues the call into the target's thread. It runs on a later turn of that
// thread's event loop, never inside this function, and not at all when the
// target is destroyed first. A null target drops the call. Any thread may post.
void postToThread(QObject *target, PostedCall call);

// Like postToThread, for hot paths that defer small steps many times a
// second: in the application's thread, the calls posted this way during one
// turn of the event loop share a single posted event and run one after the
// other, in the order posted, on the next turn. A call whose target is
// destroyed first does not run. Any other call goes through postToThread.
void postBatched(QObject *target, PostedCall call);

// Like postBatched, except when called while such a batch runs: the call then
// runs right after the batch's own calls, on the same turn. For a step that
// gathers what those calls produce, such as sending out the lines they wrote.
void postAfterBatch(QObject *target, PostedCall call);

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
