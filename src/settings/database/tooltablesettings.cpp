/*
 * Reads and writes tool table rows as single SQL statements, with nothing kept between calls. Each
 * statement goes to the caller's database or else the application's, and is skipped when there is
 * neither. Insert and update share one set of bound values, and save picks between them by the
 * entry's id. Loading mixes a controller's own rows with the shared ones, while removal by
 * controller touches just the id it is given.
 */
#include "settings/database/tooltablesettings.h"

#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"

#include <QSqlQuery>

#include <memory>

namespace {

SettingsBase *toolTableDatabaseOr(SettingsBase *database)
{
    return database ? database : applicationDatabase();
}

SettingsBase::Values entryValues(const ToolTableEntry &entry)
{
    // Values are bound by placeholder name, so their order here is free, but each name must match
    // the SQL of both insert and update. The id is left out because the INSERT has no :id.
    return {
        { QStringLiteral(":controller_id"), entry.controllerId() },
        { QStringLiteral(":tool_no"), entry.toolNo() },
        { QStringLiteral(":length"), entry.length() },
        { QStringLiteral(":radius"), entry.radius() },
        { QStringLiteral(":position_x"), entry.positionX() },
        { QStringLiteral(":position_y"), entry.positionY() },
        { QStringLiteral(":position_z"), entry.positionZ() },
        { QStringLiteral(":position_a"), entry.positionA() },
        { QStringLiteral(":description"), entry.description() },
    };
}

} // namespace

QList<ToolTableEntry> ToolTableSettings::load(int controllerId, SettingsBase *database)
{
    QList<ToolTableEntry> entries;
    SettingsBase *db = toolTableDatabaseOr(database);
    if (!db)
        return entries;
    // Controller 3 gets the rows of 0 and 3; controller 0 gets the shared rows once, as IN matches
    // a row a single time. Rows with the same tool number, one shared and one the controller's
    // own, both come back, in no set order.
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(
        QStringLiteral("SELECT id, controller_id, tool_no, length, radius, position_x, "
                       "position_y, position_z, position_a, description FROM tool_table WHERE "
                       "controller_id IN (0, :controller_id) ORDER BY tool_no;"),
        { { QStringLiteral(":controller_id"), controllerId } }));
    while (query->next()) {
        ToolTableEntry entry;
        entry.setId(query->value(QStringLiteral("id")).toInt());
        entry.setControllerId(query->value(QStringLiteral("controller_id")).toInt());
        entry.setToolNo(query->value(QStringLiteral("tool_no")).toInt());
        entry.setLength(query->value(QStringLiteral("length")).toDouble());
        entry.setRadius(query->value(QStringLiteral("radius")).toDouble());
        entry.setPositionX(query->value(QStringLiteral("position_x")).toDouble());
        entry.setPositionY(query->value(QStringLiteral("position_y")).toDouble());
        entry.setPositionZ(query->value(QStringLiteral("position_z")).toDouble());
        entry.setPositionA(query->value(QStringLiteral("position_a")).toDouble());
        entry.setDescription(query->value(QStringLiteral("description")).toString());
        entries << entry;
    }
    return entries;
}

bool ToolTableSettings::insert(const ToolTableEntry &entry, SettingsBase *database)
{
    SettingsBase *db = toolTableDatabaseOr(database);
    if (!db)
        return false;
    return db->executeCommand(
        QStringLiteral("INSERT INTO tool_table (controller_id, tool_no, length, radius, "
                       "position_x, position_y, position_z, position_a, description) VALUES "
                       "(:controller_id, :tool_no, :length, :radius, :position_x, :position_y, "
                       ":position_z, :position_a, :description);"),
        entryValues(entry));
}

bool ToolTableSettings::update(const ToolTableEntry &entry, SettingsBase *database)
{
    SettingsBase *db = toolTableDatabaseOr(database);
    if (!db)
        return false;
    SettingsBase::Values values = entryValues(entry);
    // Only the WHERE clause needs the id. The SET list includes controller_id, so an update can
    // move an entry to another controller.
    values.insert(QStringLiteral(":id"), entry.id());
    return db->executeCommand(
        QStringLiteral("UPDATE tool_table SET controller_id = :controller_id, tool_no = "
                       ":tool_no, length = :length, radius = :radius, position_x = :position_x, "
                       "position_y = :position_y, position_z = :position_z, position_a = "
                       ":position_a, description = :description WHERE id = :id;"),
        values);
}

bool ToolTableSettings::save(const ToolTableEntry &entry, SettingsBase *database)
{
    // The entry is const and keeps id 0 after an insert. Saving the same object again runs another
    // insert, so load the table to get the id before further edits.
    return entry.id() != 0 ? update(entry, database) : insert(entry, database);
}

void ToolTableSettings::remove(const ToolTableEntry &entry, SettingsBase *database)
{
    SettingsBase *db = toolTableDatabaseOr(database);
    if (!db)
        return;
    db->executeCommand(QStringLiteral("DELETE FROM tool_table WHERE id = :id"),
        { { QStringLiteral(":id"), entry.id() } });
}

void ToolTableSettings::removeAll(SettingsBase *database)
{
    SettingsBase *db = toolTableDatabaseOr(database);
    if (!db)
        return;
    db->executeCommand(QStringLiteral("DELETE FROM tool_table;"));
}

void ToolTableSettings::removeForController(int controllerId, SettingsBase *database)
{
    SettingsBase *db = toolTableDatabaseOr(database);
    if (!db)
        return;
    // Deletes exactly the rows with this id: 3 leaves the shared rows of 0 in place, and 0 removes
    // only those.
    db->executeCommand(
        QStringLiteral("DELETE FROM tool_table WHERE controller_id = :controller_id"),
        { { QStringLiteral(":controller_id"), controllerId } });
}
