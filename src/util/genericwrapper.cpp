/*
 * Registers slots as they are constructed and resolves objects through links. An index is a slot's
 * place in construction order, which lets a slot of one storage name its counterpart in another.
 */
#include "genericwrapper.h"

GenericWrapperBase::GenericWrapperBase(GenericWrapperStorage *storage)
    : GenericWrapperBase(nullptr, storage)
{ }

GenericWrapperBase::GenericWrapperBase(void *object, GenericWrapperStorage *storage)
    : m_object(object)
{
    if (storage)
        m_index = storage->add(this);
}

GenericWrapperBase::~GenericWrapperBase() = default;

void *GenericWrapperBase::object() const
{
    // Links must not form a cycle, or the walk never ends. A linked slot's own m_object is
    // ignored.
    const GenericWrapperBase *slot = this;
    while (slot->m_link)
        slot = slot->m_link;
    return slot->m_object;
}

GenericWrapperStorage::~GenericWrapperStorage() = default;

int GenericWrapperStorage::add(GenericWrapperBase *wrapper)
{
    m_wrappers.append(wrapper);
    return m_wrappers.size() - 1;
}

bool GenericWrapperStorage::setObjectAt(int index, void *object)
{
    // A slot that was never registered has index -1 and is refused here.
    if (index < 0 || index >= m_wrappers.size())
        return false;
    m_wrappers[index]->m_object = object;
    return true;
}
