#pragma once

#include "settingsstorage.h"

#include <QVariantMap>

// Owns another storage and forwards to it.
class WrapperSettingsStorage : public SettingsStorage
{
public:
    explicit WrapperSettingsStorage(SettingsStorage *storage);
    ~WrapperSettingsStorage() override;

    WrapperSettingsStorage(const WrapperSettingsStorage &) = delete;
    WrapperSettingsStorage &operator=(const WrapperSettingsStorage &) = delete;

    QString fileName() const override;
    QStringList allKeys() const override;
    QStringList childGroups() const override;
    // Asks value, not the wrapped contains: a stored invalid value counts as
    // missing.
    bool contains(const QString &key) const override;
    void clear() override;
    void beginGroup(const QString &prefix) override;
    void endGroup() override;
    QString group() const override;
    void setValue(const QString &key, const QVariant &value) override;
    QVariant value(const QString &key, const QVariant &defaultValue) const override;
    bool sync() override;

private:
    SettingsStorage *m_storage;
};

// The storage of one load or one save of a settings file: the INI file of
// that name, or memory for an empty name. A file is written when the object
// is destroyed.
class Settings : public WrapperSettingsStorage
{
public:
    explicit Settings(const QString &fileName);

    // Every key that allKeys gives, with its value.
    QVariantMap toVariantMap() const;
};
