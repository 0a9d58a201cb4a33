#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// A tree of named groups and keys, after QSettings: groups open and close like
// folders, keys and group names are "/"-separated paths relative to the open
// group. No operation reports an error.
class SettingsStorage
{
public:
    virtual ~SettingsStorage() { }

    virtual QString fileName() const = 0;
    // Every key below the open group, relative to it.
    virtual QStringList allKeys() const = 0;
    virtual QStringList childGroups() const = 0;
    virtual bool contains(const QString &key) const = 0;
    // Removes every key, whatever group is open; the open groups stay open.
    virtual void clear() = 0;
    virtual void beginGroup(const QString &prefix) = 0;
    virtual void endGroup() = 0;
    virtual QString group() const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual QVariant value(const QString &key, const QVariant &defaultValue) const = 0;
    // Writes what is pending now; false when the file could not be written.
    // A storage without a file has nothing to write.
    virtual bool sync() { return true; }
};
