#pragma once

#include <QString>
#include <QStringList>

class SettingsStorage;

// The persistence half of a settings attribute: where it lives in a storage's
// tree (the groups open when it was bound, and its key) and how it is written
// back there. Never deleted through this base.
class SavedAttribute
{
public:
    SavedAttribute() = default;
    SavedAttribute(const SavedAttribute &) = default;
    SavedAttribute &operator=(const SavedAttribute &) = default;

    // Write or read the value under persistKey; the storage is already
    // positioned in the attribute's groups.
    virtual void save(SettingsStorage *storage) = 0;
    virtual void load(SettingsStorage *storage) = 0;

    // Warns when empty: the attribute was never bound.
    const QString &persistKey() const;
    const QStringList &groupNames() const { return m_groupNames; }
    // The group path is split at "/" with empty parts kept, so a top-level
    // attribute has one empty group name.
    void setPersistKey(const QString &groupPath, const QString &key);

    // Takes the key under the storage's open groups and loads at once.
    void bind(SettingsStorage *storage, const QString &key);
    // Saves inside the attribute's groups; the storage is at the top level
    // before and after.
    void persist(SettingsStorage *storage);
    // Empty group names open no level, so that closing them cannot close a
    // group of the caller's in a storage that ignores empty names.
    void beginGroups(SettingsStorage *storage) const;
    void endGroups(SettingsStorage *storage) const;

protected:
    ~SavedAttribute() = default;

private:
    QStringList m_groupNames;
    QString m_key;
};
