#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

// The store of the controllers table: one row per controller met, keyed by
// its board name and serial number (controller::CncInfo::uniqueId). Holds
// nothing between calls; create one for each use.
class CncBaseSettings : public QObject
{
    Q_OBJECT

public:
    explicit CncBaseSettings(QObject *parent = nullptr);

    // The row of the key: an exact match, else a wildcard row ("any" in any
    // letter case) that the key now claims, else a new row. created is true
    // only when a row was inserted. 0 when the database failed.
    int controllerIdForKey(const QString &key, bool &created);
    // The lowest id whose key equals this one exactly, or 0.
    int findControllerId(const QString &key);
    // The lowest wildcard row, rewritten to carry the key; 0 when there is none.
    int claimWildcardController(const QString &key);
    // The new row's id, 0 when the insert failed.
    int insertController(const QString &key);
    // Every row's key by id, wildcard rows included.
    QMap<int, QString> controllers();

    // Writes the controller's share of the database into the file (see the
    // database clone, which the application installs as the backup). False
    // when no backup is installed or the copy failed.
    bool backupController(const QString &fileName, int controllerId);

    using Backup = std::function<bool(const QString &fileName, int controllerId)>;
    // The clone stands above the managers it reads through, so it is handed
    // down rather than called from here. An empty function removes it.
    static void setBackup(Backup backup);
};
