#pragma once

#include <QList>

class GenericWrapperStorage;

// One slot of a registry of borrowed objects. A slot either holds its own
// object or is linked to another slot and reads through it; links are followed
// at every lookup, so a replaced object is seen at once along a whole chain.
class GenericWrapperBase
{
public:
    explicit GenericWrapperBase(GenericWrapperStorage *storage = nullptr);
    GenericWrapperBase(void *object, GenericWrapperStorage *storage);
    virtual ~GenericWrapperBase();

    GenericWrapperBase(const GenericWrapperBase &) = delete;
    GenericWrapperBase &operator=(const GenericWrapperBase &) = delete;

    // Position in the storage, -1 until registered.
    int index() const { return m_index; }

    // The object at the end of the chain of links; null while none is set.
    void *object() const;

    GenericWrapperBase *link() const { return m_link; }
    void setLink(GenericWrapperBase *link) { m_link = link; }

private:
    friend class GenericWrapperStorage;

    int m_index = -1;
    void *m_object = nullptr;
    GenericWrapperBase *m_link = nullptr;
};

// Typed access to a slot. The pointer stored is always a T*, so no adjustment
// is needed when reading it back.
template <class T> class GenericWrapper : public GenericWrapperBase
{
public:
    explicit GenericWrapper(GenericWrapperStorage *storage = nullptr)
        : GenericWrapperBase(storage)
    { }
    GenericWrapper(T *object, GenericWrapperStorage *storage)
        : GenericWrapperBase(object, storage)
    { }

    T *object() const { return static_cast<T *>(GenericWrapperBase::object()); }
    T *operator->() const { return object(); }
};

// The ordered slots of a registry. The slots are members of the derived class;
// the storage only lists them and never owns the objects.
class GenericWrapperStorage
{
public:
    GenericWrapperStorage() = default;
    virtual ~GenericWrapperStorage();

    GenericWrapperStorage(const GenericWrapperStorage &) = delete;
    GenericWrapperStorage &operator=(const GenericWrapperStorage &) = delete;

    // Appends the slot; returns its index.
    int add(GenericWrapperBase *wrapper);

    // Stores the object in this storage's own slot at the index of the given
    // slot (which may belong to another storage of the same layout). False
    // when that index is not one of this storage's slots.
    template <class T> bool setObject(const GenericWrapper<T> &slot, T *object)
    {
        return setObjectAt(slot.index(), object);
    }

    const QList<GenericWrapperBase *> &wrappers() const { return m_wrappers; }

private:
    bool setObjectAt(int index, void *object);

    QList<GenericWrapperBase *> m_wrappers;
};
