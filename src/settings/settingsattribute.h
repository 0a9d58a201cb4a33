#pragma once

#include "savedattribute.h"
#include "settingsstorage.h"
#include "util/attribute.h"
#include "util/attributestorage.h"

#include <QMap>
#include <QVariant>

#include <optional>
#include <type_traits>

namespace settings_value {

// How a single value travels through a QVariant: enumerations as plain
// numbers; a value that does not convert gives the type's zero.
template <class T> QVariant toVariant(const T &value)
{
    if constexpr (std::is_enum_v<T>)
        return QVariant(int(value));
    else
        return QVariant::fromValue(value);
}

template <class T> T fromVariant(const QVariant &variant)
{
    if constexpr (std::is_enum_v<T>) {
        return T(fromVariant<int>(variant));
    } else {
        const int type = qMetaTypeId<T>();
        if (variant.userType() == type)
            return variant.value<T>();
        QVariant converted(variant);
        if (converted.convert(type))
            return converted.value<T>();
        return T();
    }
}

template <class T> struct Traits
{
    static void write(SettingsStorage *storage, const QString &key, const T &value)
    {
        storage->setValue(key, toVariant(value));
    }

    // Nothing when the storage lacks the key.
    static std::optional<T> read(SettingsStorage *storage, const QString &key, const T &)
    {
        if (!storage->contains(key))
            return std::nullopt;
        return fromVariant<T>(storage->value(key, toVariant(T())));
    }
};

// A map is a group named by the key with one key per entry. Reading merges
// into the current map: entries the storage lacks keep their values.
template <class V> struct Traits<QMap<QString, V>>
{
    static void write(SettingsStorage *storage, const QString &key, const QMap<QString, V> &map)
    {
        storage->beginGroup(key);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            storage->setValue(it.key(), toVariant(it.value()));
        storage->endGroup();
    }

    static std::optional<QMap<QString, V>> read(
        SettingsStorage *storage, const QString &key, const QMap<QString, V> &current)
    {
        QMap<QString, V> merged = current;
        storage->beginGroup(key);
        const QStringList keys = storage->allKeys();
        for (const QString &entry : keys)
            merged.insert(entry, fromVariant<V>(storage->value(entry, toVariant(V()))));
        storage->endGroup();
        return merged;
    }
};

} // namespace settings_value

// A typed attribute persisted under the key it was bound with. Loading goes
// through setValue, so it emits at most once and only on a real change.
template <class T> class SettingsAttribute : public BaseAttribute<T>, public SavedAttribute
{
public:
    explicit SettingsAttribute(AttributeStorage *storage = nullptr, const T &defaultValue = T())
        : BaseAttribute<T>(storage, defaultValue)
    { }

    // Takes the other's persist key always, its value only when it differs.
    bool assign(const Attribute &other) override
    {
        SavedAttribute::operator=(static_cast<const SettingsAttribute &>(other));
        return BaseAttribute<T>::assign(other);
    }

    void save(SettingsStorage *storage) override
    {
        settings_value::Traits<T>::write(storage, persistKey(), this->value());
    }

    void load(SettingsStorage *storage) override
    {
        if (auto loaded = settings_value::Traits<T>::read(storage, persistKey(), this->value()))
            this->setValue(*loaded);
    }
};

// An attribute storage whose direct settings attributes are saved together.
class SettingsAttributeStorage : public AttributeStorage
{
public:
    using AttributeStorage::AttributeStorage;

    // Persists every direct child that is a settings attribute, in child
    // order; nested storages and plain attributes are not written.
    void save(SettingsStorage *storage) const;
};
