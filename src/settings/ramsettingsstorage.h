#pragma once

#include "settingsstorage.h"

#include <QMap>
#include <QVector>

// A tree kept in memory: every value under its full key path.
class RamSettingsStorage : public SettingsStorage
{
public:
    QString fileName() const override;
    // Relative to the open group, as the file storage gives them, so that a
    // map attribute loads alike from either.
    QStringList allKeys() const override;
    // Nobody asks a memory storage for its groups: always empty.
    QStringList childGroups() const override;
    bool contains(const QString &key) const override;
    void clear() override;
    // An empty prefix is ignored; "g/h" is one level, closed by one endGroup.
    void beginGroup(const QString &prefix) override;
    void endGroup() override;
    QString group() const override;
    void setValue(const QString &key, const QVariant &value) override;
    QVariant value(const QString &key, const QVariant &defaultValue) const override;

    QString fullKey(const QString &key) const;

private:
    QMap<QString, QVariant> m_values;
    QVector<QString> m_groupStack;
    QString m_groupPath;
};
