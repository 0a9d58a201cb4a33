/*
 * Picks a backing storage from the file name and forwards the storage calls to it. The open groups
 * are the backing storage's own state, so a group opened through the wrapper affects each later
 * read and write. toVariantMap uses the same calls and therefore covers the open group only.
 */
#include "settings.h"

#include "qsettingsstorage.h"
#include "ramsettingsstorage.h"

WrapperSettingsStorage::WrapperSettingsStorage(SettingsStorage *storage)
    : m_storage(storage)
{ }

// The constructor took ownership, so the storage must come from new and must not be deleted
// elsewhere.
WrapperSettingsStorage::~WrapperSettingsStorage() { delete m_storage; }

QString WrapperSettingsStorage::fileName() const { return m_storage->fileName(); }

QStringList WrapperSettingsStorage::allKeys() const { return m_storage->allKeys(); }

QStringList WrapperSettingsStorage::childGroups() const { return m_storage->childGroups(); }

bool WrapperSettingsStorage::contains(const QString &key) const
{
    // The invalid default is what reveals a missing key; a valid one would make every key seem
    // present.
    return m_storage->value(key, QVariant()).isValid();
}

void WrapperSettingsStorage::clear() { m_storage->clear(); }

void WrapperSettingsStorage::beginGroup(const QString &prefix) { m_storage->beginGroup(prefix); }

void WrapperSettingsStorage::endGroup() { m_storage->endGroup(); }

QString WrapperSettingsStorage::group() const { return m_storage->group(); }

void WrapperSettingsStorage::setValue(const QString &key, const QVariant &value)
{
    m_storage->setValue(key, value);
}

QVariant WrapperSettingsStorage::value(const QString &key, const QVariant &defaultValue) const
{
    return m_storage->value(key, defaultValue);
}

bool WrapperSettingsStorage::sync() { return m_storage->sync(); }

namespace {
SettingsStorage *storageFor(const QString &fileName)
{
    if (fileName.isEmpty())
        return new RamSettingsStorage;
    return new QSettingsStorage(fileName);
}
} // namespace

Settings::Settings(const QString &fileName)
    : WrapperSettingsStorage(storageFor(fileName))
{ }

QVariantMap Settings::toVariantMap() const
{
    // Keys stay flat: "a/b" is one entry, not a nested map.
    QVariantMap map;
    const QStringList keys = allKeys();
    for (const QString &key : keys)
        map.insert(key, value(key, QVariant()));
    return map;
}
