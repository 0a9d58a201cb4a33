/*
 * Passes each storage call on to a single QSettings over an INI file, so groups, key lookup and
 * delayed writing follow its rules.
 */
#include "qsettingsstorage.h"

QSettingsStorage::QSettingsStorage(const QString &fileName)
    : m_settings(fileName, QSettings::IniFormat)
{
    // Must come before any key is read or written, so that all text is handled in the one
    // encoding.
    m_settings.setIniCodec("UTF-8");
}

QString QSettingsStorage::fileName() const { return m_settings.fileName(); }

QStringList QSettingsStorage::allKeys() const { return m_settings.allKeys(); }

QStringList QSettingsStorage::childGroups() const { return m_settings.childGroups(); }

bool QSettingsStorage::contains(const QString &key) const
{
    // Asks for the value, not the key: a key stored with an invalid QVariant counts as absent.
    return m_settings.value(key, QVariant()).isValid();
}

void QSettingsStorage::clear() { m_settings.clear(); }

void QSettingsStorage::beginGroup(const QString &prefix) { m_settings.beginGroup(prefix); }

void QSettingsStorage::endGroup() { m_settings.endGroup(); }

QString QSettingsStorage::group() const { return m_settings.group(); }

void QSettingsStorage::setValue(const QString &key, const QVariant &value)
{
    m_settings.setValue(key, value);
}

QVariant QSettingsStorage::value(const QString &key, const QVariant &defaultValue) const
{
    return m_settings.value(key, defaultValue);
}

bool QSettingsStorage::sync()
{
    m_settings.sync();
    // The sync call returns nothing, so success is read from the status.
    return m_settings.status() == QSettings::NoError;
}
