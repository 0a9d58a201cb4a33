#pragma once

#include "attribute.h"

#include <QList>

class LastPostable;

// A group of attributes that is itself an attribute, so groups nest. However
// many members change in one turn of the event loop, the group announces its
// own change once, on a later turn; a listener of the group hears of a burst
// once. A storage destroyed with an announcement pending announces nothing.
//
// The members are not owned: they are data members of the derived class and
// live exactly as long as the storage.
class AttributeStorage : public Attribute
{
public:
    // The key of the coalescing channel on each storage's events object.
    static constexpr quint64 notificationKey = 0xBF2DF983953CAE4Full;

    explicit AttributeStorage(AttributeStorage *parent = nullptr);
    // A storage without parent over the given attributes (comparison groups).
    explicit AttributeStorage(const QList<Attribute *> &attributes);
    ~AttributeStorage() override;

    void addAttributes(const QList<Attribute *> &attributes);
    // Relays the member's change to notifyChanged; watching twice leaves one
    // connection.
    void watch(Attribute *attribute);
    // Schedules the group's announcement for a later turn of the event loop.
    void notifyChanged();

    const QList<Attribute *> &children() const { return m_children; }

    void reset() override;
    // Member by member from a storage of the same class; false when the
    // storages differ in size or are empty, otherwise whether any member changed.
    bool assign(const Attribute &other) override;
    bool equals(const Attribute &other) const override;

private:
    QList<Attribute *> m_children;
    // Found on first use; a child of this storage's events object, so it
    // lives exactly as long as the storage.
    LastPostable *m_notifier = nullptr;
    // An announcement is posted and has not run: later changes join it.
    bool m_announcementPending = false;
};
