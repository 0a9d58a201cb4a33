#pragma once

#include "postable.h"

#include <QEnableSharedFromThis>
#include <QSharedPointer>

// Posting for objects owned through QSharedPointer: every posted call holds a
// strong reference, so the object lives at least until its calls have run or
// been discarded. T derives from LockedPostable<T> and from QObject.
template <class T> class LockedPostable : public Postable, public QEnableSharedFromThis<T>
{
public:
    using Postable::Postable;

    void post(PostedCall call) override { Postable::post(locked(std::move(call))); }

    // As postBatched, holding the object as post does.
    void postBatchedCall(PostedCall call) { postBatched(target(), locked(std::move(call))); }

    void postDelayed(int delayMs, PostedCall call) override
    {
        Postable::postDelayed(delayMs, locked(std::move(call)));
    }

private:
    struct LockedCall
    {
        PostedCall call;
        // Declared last so that it is released before the call is destroyed.
        QSharedPointer<T> self;

        void operator()() { call(); }
    };

    PostedCall locked(PostedCall call)
    {
        // Empty when no QSharedPointer owns the object (any more); the call is
        // posted all the same. Taking the reference is atomic, so a thread that
        // releases the last owner at the same moment is no danger.
        return LockedCall { std::move(call), this->sharedFromThis() };
    }
};
