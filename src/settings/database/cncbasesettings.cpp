/*
 * Finds or creates the controllers row for a board key and hands out its id, or 0 when no row
 * could be had. controllerIdForKey runs three steps in order, lookup, claim and insert, and stops
 * at the first that yields an id. Each step asks for the application's database anew and gives up
 * when there is none. Backups are passed on to one function shared by the whole process.
 */
#include "settings/database/cncbasesettings.h"

#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"

#include <QDebug>
#include <QSqlQuery>

#include <memory>

namespace {

const QString keyName = QStringLiteral(":board_serial");

CncBaseSettings::Backup &installedBackup()
{
    // Starts out empty, which backupController reports as a failure until setBackup has run.
    static CncBaseSettings::Backup backup;
    return backup;
}

int firstId(SettingsBase *db, const QString &sql, const QString &key)
{
    // The query that executeSelect returns is owned here. With no matching row the result is 0, so
    // 0 must not be a real id.
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(sql, { { keyName, key } }));
    return query->next() ? query->value(0).toInt() : 0;
}

} // namespace

CncBaseSettings::CncBaseSettings(QObject *parent)
    : QObject(parent)
{ }

int CncBaseSettings::controllerIdForKey(const QString &key, bool &created)
{
    created = false;
    int id = findControllerId(key);
    if (id != 0)
        return id;
    // Must follow the exact lookup: otherwise a board that already has a row would take over the
    // wildcard row as well.
    id = claimWildcardController(key);
    if (id != 0)
        return id;
    id = insertController(key);
    // Without a row there is nothing for the caller to build defaults under.
    created = id != 0;
    return id;
}

int CncBaseSettings::findControllerId(const QString &key)
{
    qInfo() << key;
    SettingsBase *db = applicationDatabase();
    if (!db)
        return 0;
    return firstId(
        db, QStringLiteral("SELECT id FROM controllers WHERE board_serial = :board_serial;"), key);
}

int CncBaseSettings::claimWildcardController(const QString &key)
{
    SettingsBase *db = applicationDatabase();
    if (!db)
        return 0;
    const int id = firstId(db,
        QStringLiteral(
            "SELECT id FROM controllers WHERE lower(board_serial) = lower(:board_serial);"),
        QStringLiteral("any"));
    // The row keeps its id and only its key changes: row 4 with "ANY" stays row 4 but no longer
    // matches the wildcard, so the next new key can't claim it.
    if (id != 0)
        db->executeCommand(
            QStringLiteral("UPDATE controllers SET board_serial = :board_serial WHERE id = :id"),
            { { keyName, key }, { QStringLiteral(":id"), id } });
    return id;
}

int CncBaseSettings::insertController(const QString &key)
{
    SettingsBase *db = applicationDatabase();
    if (!db)
        return 0;
    return db->executeInsert(
        QStringLiteral("INSERT INTO controllers(board_serial) VALUES(:board_serial);"),
        { { keyName, key } });
}

QMap<int, QString> CncBaseSettings::controllers()
{
    QMap<int, QString> rows;
    SettingsBase *db = applicationDatabase();
    if (!db)
        return rows;
    const std::unique_ptr<QSqlQuery> query(
        db->executeSelect(QStringLiteral("SELECT id, board_serial FROM controllers")));
    while (query->next())
        rows.insert(query->value(0).toInt(), query->value(1).toString());
    return rows;
}

bool CncBaseSettings::backupController(const QString &fileName, int controllerId)
{
    const Backup &backup = installedBackup();
    if (!backup) {
        qWarning() << "Controller backup: no database clone installed";
        return false;
    }
    return backup(fileName, controllerId);
}

void CncBaseSettings::setBackup(Backup backup) { installedBackup() = std::move(backup); }
