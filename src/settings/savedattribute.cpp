/*
 * Remembers where an attribute lives in a storage's tree when it is bound, so that persist can
 * later reopen the same groups around the subclass's save.
 */
#include "savedattribute.h"

#include "settingsstorage.h"

#include <QtDebug>

const QString &SavedAttribute::persistKey() const
{
    if (m_key.isEmpty())
        qWarning("SavedAttribute empty persist key!");
    return m_key;
}

void SavedAttribute::setPersistKey(const QString &groupPath, const QString &key)
{
    // A path "a/b" gives two names, so persist opens two levels and must close two.
    m_groupNames = groupPath.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    m_key = key;
}

void SavedAttribute::bind(SettingsStorage *storage, const QString &key)
{
    setPersistKey(storage->group(), key);
    load(storage);
}

void SavedAttribute::persist(SettingsStorage *storage)
{
    beginGroups(storage);
    save(storage);
    endGroups(storage);
}

void SavedAttribute::beginGroups(SettingsStorage *storage) const
{
    for (const QString &name : m_groupNames) {
        if (!name.isEmpty())
            storage->beginGroup(name);
    }
}

void SavedAttribute::endGroups(SettingsStorage *storage) const
{
    // Uses the same test as beginGroups, so closes match opens one for one.
    for (const QString &name : m_groupNames) {
        if (!name.isEmpty())
            storage->endGroup();
    }
}
