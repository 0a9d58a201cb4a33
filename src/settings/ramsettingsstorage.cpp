/*
 * Keeps all values in one sorted map under full paths joined by "/". The open group is held as a
 * ready path, which fullKey puts before each key, and as a stack of prefixes, which lets endGroup
 * undo exactly one beginGroup.
 */
#include "ramsettingsstorage.h"

QString RamSettingsStorage::fileName() const { return {}; }

QStringList RamSettingsStorage::allKeys() const
{
    if (m_groupPath.isEmpty())
        return m_values.keys();
    // The closing slash keeps group "a" from also matching "ab/x".
    const QString prefix = m_groupPath + QLatin1Char('/');
    QStringList keys;
    // Sorted keys put a group's entries side by side, so the first key without the prefix ends the
    // search.
    for (auto it = m_values.lowerBound(prefix); it != m_values.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            break;
        keys.append(it.key().mid(prefix.size()));
    }
    return keys;
}

QStringList RamSettingsStorage::childGroups() const { return {}; }

bool RamSettingsStorage::contains(const QString &key) const
{
    return m_values.contains(fullKey(key));
}

// Empties every group, not just the open one, which stays open.
void RamSettingsStorage::clear() { m_values.clear(); }

void RamSettingsStorage::beginGroup(const QString &prefix)
{
    // Nothing is pushed here, so a following endGroup would close the outer group.
    if (prefix.isEmpty())
        return;
    m_groupStack.append(prefix);
    if (!m_groupPath.isEmpty())
        m_groupPath += QLatin1Char('/');
    m_groupPath += prefix;
}

void RamSettingsStorage::endGroup()
{
    if (m_groupStack.isEmpty())
        return;
    const QString last = m_groupStack.takeLast();
    // With "a/g/h" and last "g/h", this leaves "a/", and the second chop leaves "a".
    m_groupPath.chop(last.size());
    if (!m_groupPath.isEmpty())
        m_groupPath.chop(1);
}

QString RamSettingsStorage::group() const { return m_groupPath; }

void RamSettingsStorage::setValue(const QString &key, const QVariant &value)
{
    m_values.insert(fullKey(key), value);
}

QVariant RamSettingsStorage::value(const QString &key, const QVariant &defaultValue) const
{
    return m_values.value(fullKey(key), defaultValue);
}

QString RamSettingsStorage::fullKey(const QString &key) const
{
    return m_groupPath.isEmpty() ? key : m_groupPath + QLatin1Char('/') + key;
}
