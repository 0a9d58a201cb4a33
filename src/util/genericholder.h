#pragma once

#include <QByteArray>
#include <QObject>

// Borrowed pointers by type id, kept as dynamic properties
// "generic_holder_pointer_<id>" (the id in unsigned decimal) of a plain
// object, each a QVariant of void*. Nothing is owned.
class GenericHolder
{
public:
    GenericHolder();
    virtual ~GenericHolder();

    GenericHolder(const GenericHolder &) = delete;
    GenericHolder &operator=(const GenericHolder &) = delete;

    static QByteArray propertyName(quint64 typeId);

    void setPointer(quint64 typeId, void *pointer);
    // Null when nothing is held under the id.
    void *pointer(quint64 typeId) const;
    // The object that carries the properties.
    const QObject *holderObject() const { return &m_holder; }

private:
    QObject m_holder;
};
