/*
 * Coalesces by clearing the private target's queue before each post. Callers that look up the same
 * name under the same parent share one object, and so replace each other's pending calls.
 */
#include "lastpostable.h"

#include <QCoreApplication>
#include <QEvent>

LastPostable::LastPostable(QObject *parent)
    : QObject(parent)
    , Postable(new QObject(parent))
{ }

LastPostable::~LastPostable()
{
    // Also takes the private target's pending call with it.
    delete target();
}

void LastPostable::post(PostedCall call)
{
    // Queued calls travel as MetaCall events. Removing them after the post would discard the new
    // call too.
    QCoreApplication::removePostedEvents(target(), QEvent::MetaCall);
    Postable::post(std::move(call));
}

LastPostable *LastPostable::findOrCreate(const QString &name, QObject *parent)
{
    if (auto *existing = parent->findChild<LastPostable *>(name, Qt::FindDirectChildrenOnly))
        return existing;
    auto *created = new LastPostable(parent);
    created->setObjectName(name);
    return created;
}

LastPostable *LastPostable::get(const quint64 &key, QObject *parent)
{
    // Key 255 gives the name "ff".
    return findOrCreate(QString::number(key, 16), parent);
}
