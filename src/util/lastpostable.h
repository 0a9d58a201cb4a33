#pragma once

#include "postable.h"

#include <QObject>

// Coalesces a burst of posts: posting discards the calls this object posted
// before that have not run yet, so of several posts in one turn of the event
// loop only the last runs. It serves its parent, and its calls go to a private
// sibling object so that discarding touches nobody else's posted events.
//
// Delayed posts are timers, not posted events, and are never discarded.
class LastPostable : public QObject, public Postable
{
    Q_OBJECT

public:
    explicit LastPostable(QObject *parent);
    ~LastPostable() override;

    void post(PostedCall call) override;

    // The direct child of parent named name, created on first use. Must run in
    // the parent's thread.
    static LastPostable *findOrCreate(const QString &name, QObject *parent);

    // findOrCreate under the key in lower-case hexadecimal. Each purpose passes
    // its own fixed key, so several coalescing channels can share one parent.
    static LastPostable *get(const quint64 &key, QObject *parent);
};
