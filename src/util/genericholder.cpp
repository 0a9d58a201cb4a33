/*
 * Maps each id to a property name and leaves storage and lookup to QObject, so setPointer and
 * pointer meet only through propertyName.
 */
#include "genericholder.h"

#include <QVariant>

GenericHolder::GenericHolder() = default;

GenericHolder::~GenericHolder() = default;

QByteArray GenericHolder::propertyName(quint64 typeId)
{
    return QByteArrayLiteral("generic_holder_pointer_") + QByteArray::number(typeId);
}

void GenericHolder::setPointer(quint64 typeId, void *pointer)
{
    // A null pointer still makes a valid QVariant, so the property stays and reads back as null.
    m_holder.setProperty(propertyName(typeId).constData(), QVariant::fromValue(pointer));
}

void *GenericHolder::pointer(quint64 typeId) const
{
    const QVariant value = m_holder.property(propertyName(typeId).constData());
    if (!value.isValid())
        return nullptr;
    if (value.userType() == QMetaType::VoidStar)
        return value.value<void *>();
    // convert works in place, hence the copy of the const value.
    QVariant converted = value;
    return converted.convert(QMetaType::VoidStar) ? converted.value<void *>() : nullptr;
}
