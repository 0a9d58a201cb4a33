#pragma once

#include "settingsstorage.h"

#include <QSettings>

// An INI file in UTF-8 through one QSettings, which writes the pending
// changes when the storage is destroyed.
class QSettingsStorage : public SettingsStorage
{
public:
    explicit QSettingsStorage(const QString &fileName);

    QString fileName() const override;
    QStringList allKeys() const override;
    QStringList childGroups() const override;
    bool contains(const QString &key) const override;
    void clear() override;
    void beginGroup(const QString &prefix) override;
    void endGroup() override;
    QString group() const override;
    void setValue(const QString &key, const QVariant &value) override;
    QVariant value(const QString &key, const QVariant &defaultValue) const override;
    bool sync() override;

private:
    QSettings m_settings;
};
