#pragma once

#include "uniquefunction.h"

class QObject;

// A call without arguments that is posted into an object's thread.
using PostedCall = UniqueFunction<void()>;

// Queues the call into the target's thread. It runs on a later turn of that
// thread's event loop, never inside this function, and not at all when the
// target is destroyed first. A null target drops the call. Any thread may post.
void postToThread(QObject *target, PostedCall call);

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
