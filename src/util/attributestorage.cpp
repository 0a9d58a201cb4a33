#include "attributestorage.h"

#include "lastpostable.h"

AttributeStorage::AttributeStorage(AttributeStorage *parent)
    : Attribute(parent)
{ }

AttributeStorage::AttributeStorage(const QList<Attribute *> &attributes)
{
    addAttributes(attributes);
}

AttributeStorage::~AttributeStorage() = default;

void AttributeStorage::addAttributes(const QList<Attribute *> &attributes)
{
    for (Attribute *attribute : attributes) {
        m_children.append(attribute);
        watch(attribute);
    }
}

void AttributeStorage::watch(Attribute *attribute)
{
    QObject::disconnect(attribute->events(), nullptr, events(), nullptr);
    QObject::connect(
        attribute->events(), &AttrEvents::changed, events(), [this] { notifyChanged(); });
}

void AttributeStorage::notifyChanged()
{
    // One post per turn: a status report changes dozens of members at once.
    if (m_announcementPending)
        return;
    m_announcementPending = true;
    // The LastPostable is a child of this storage's events object, so it and
    // its pending call die with the storage.
    if (!m_notifier)
        m_notifier = LastPostable::get(notificationKey, events());
    m_notifier->post([this] {
        // Cleared first: a change made by a listener is announced again.
        m_announcementPending = false;
        Q_EMIT events()->changed();
    });
}

void AttributeStorage::reset()
{
    for (Attribute *child : qAsConst(m_children))
        child->reset();
}

bool AttributeStorage::assign(const Attribute &other)
{
    const auto &source = static_cast<const AttributeStorage &>(other);
    if (m_children.isEmpty() || m_children.size() != source.m_children.size())
        return false;
    bool changed = false;
    for (int i = 0; i < m_children.size(); ++i)
        changed = m_children[i]->assign(*source.m_children[i]) || changed;
    return changed;
}

bool AttributeStorage::equals(const Attribute &other) const
{
    const auto &source = static_cast<const AttributeStorage &>(other);
    if (m_children.size() != source.m_children.size())
        return false;
    for (int i = 0; i < m_children.size(); ++i) {
        if (!m_children[i]->equals(*source.m_children[i]))
            return false;
    }
    return true;
}
