#pragma once

#include <QObject>
#include <QSharedPointer>

#include <utility>

// Base of objects shared through QSharedPointer that must be deleted by the
// event loop, not inside whatever call drops the last reference. Such objects
// are always created through makeShared (or given deleter by hand) and never
// deleted directly.
class SharedPtrDelayedDelete : public QObject
{
    Q_OBJECT

public:
    SharedPtrDelayedDelete();

    // Called when the last strong reference goes. Overrides may say their last
    // words (a command emits done) and then call this one, which deletes the
    // object once the calls that may still use it are over (deleteAfterBatch).
    virtual void release();

    // The deleter of every QSharedPointer of such objects. While the
    // application closes down, no deferred deletion will run any more, so the
    // object is deleted at once.
    static void deleter(SharedPtrDelayedDelete *object);

    template <class T, class... Args> static QSharedPointer<T> makeShared(Args &&...args)
    {
        static_assert(std::is_base_of_v<SharedPtrDelayedDelete, T>);
        return QSharedPointer<T>(
            new T(std::forward<Args>(args)...), &SharedPtrDelayedDelete::deleter);
    }
};
