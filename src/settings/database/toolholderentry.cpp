/*
 * Stores the tool holders of the controllers and reads each one together with the tool it carries.
 * The selects join the tool table, so an entry shows the tool's data, but saving writes back only
 * the holder's own columns and the tool's measured length. That length is kept in both tables:
 * saving a holder passes it to the tool here, and ToolDbEntry::update passes it back through
 * updateMeasuredLength. A tool_db_id of 0 means an empty holder throughout.
 */
#include "settings/database/toolholderentry.h"

#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"

#include <QSqlQuery>
#include <QVariant>

#include <memory>

namespace {

// The LEFT JOIN keeps holders without a tool, which an inner join would drop. Both tables have a
// measured_length, so each gets an alias; read by the plain name they could not be told apart.
const QString holderSelect = QStringLiteral(
    "SELECT th.id, th.controller_id, th.holder_no, th.tool_db_id, th.position_x, th.position_y, "
    "th.position_z, th.position_rotary, th.measured_length AS holder_measured_length, td.length, "
    "td.radius, td.measured_length AS db_measured_length, td.comment, td.tool_db_no FROM "
    "tool_holders th LEFT JOIN tool_database td ON th.tool_db_id = td.id");

// Columns read by name; the tool's columns of an empty holder are NULL and
// read 0 and "".
ToolHolderEntry readHolder(const QSqlQuery &q)
{
    const auto number = [&q](const char *name) { return q.value(QLatin1String(name)).toDouble(); };
    const auto integer = [&q](const char *name) { return q.value(QLatin1String(name)).toInt(); };
    // The constructor takes four ints and then eight doubles in a row, so a swapped pair compiles
    // without a word. The order here has to follow its parameter list, with the holder's measured
    // length before the tool's data and the tool's own measured length after the radius.
    return ToolHolderEntry(integer("id"), integer("controller_id"), integer("holder_no"),
        integer("tool_db_id"), number("position_x"), number("position_y"), number("position_z"),
        number("position_rotary"), number("holder_measured_length"), number("length"),
        number("radius"), number("db_measured_length"),
        q.value(QStringLiteral("comment")).toString(), integer("tool_db_no"));
}

// A null database gives an empty list, the same as no rows. The query is owned here and freed once
// the rows are copied.
QList<ToolHolderEntry> selectHolders(
    SettingsBase *db, const QString &sql, const SettingsBase::Values &values = {})
{
    QList<ToolHolderEntry> entries;
    if (!db)
        return entries;
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(sql, values));
    while (query->next())
        entries << readHolder(*query);
    return entries;
}

// Only the holder's own columns: the tool's length, radius, comment and number come from the join
// and are not written from here. The id is missing as well, since an insert has none and update
// adds it.
SettingsBase::Values holderValues(const ToolHolderEntry &entry)
{
    return { { QStringLiteral(":controller_id"), entry.controllerId() },
        { QStringLiteral(":holder_no"), entry.holderNo() },
        { QStringLiteral(":tool_db_id"), entry.toolDbId() },
        { QStringLiteral(":position_x"), entry.positionX() },
        { QStringLiteral(":position_y"), entry.positionY() },
        { QStringLiteral(":position_z"), entry.positionZ() },
        { QStringLiteral(":position_rotary"), entry.positionRotary() },
        { QStringLiteral(":measured_length"), entry.measuredLength() } };
}

// The holder's measured length is the one its tool was last measured with.
bool storeToolLength(SettingsBase *db, const ToolHolderEntry &entry)
{
    // An empty holder has no tool to write to. This counts as success, since false would keep
    // insert from storing an empty holder.
    if (entry.toolDbId() == 0)
        return true;
    // Written directly and not through ToolDbEntry::update, which would also rewrite the tool's
    // other columns and then every holder carrying it.
    return db->executeCommand(
        QStringLiteral(
            "UPDATE tool_database SET measured_length = :measured_length WHERE id = :id;"),
        { { QStringLiteral(":measured_length"), entry.measuredLength() },
            { QStringLiteral(":id"), entry.toolDbId() } });
}

// Counts one controller's holders, as numbering is per controller. A failed statement gives 0,
// which insert turns into number 1.
int storedHolderCount(SettingsBase *db, int controllerId)
{
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(
        QStringLiteral("SELECT COUNT(*) FROM tool_holders WHERE controller_id = :controller_id;"),
        { { QStringLiteral(":controller_id"), controllerId } }));
    return query->next() ? query->value(0).toInt() : 0;
}

} // namespace

ToolHolderEntry::ToolHolderEntry(int id, int controllerId, int holderNo, int toolDbId,
    double positionX, double positionY, double positionZ, double positionRotary,
    double measuredLength, double length, double radius, double dbMeasuredLength,
    const QString &comment, int toolDbNo)
    : m_id(id)
    , m_controllerId(controllerId)
    , m_holderNo(holderNo)
    , m_toolDbId(toolDbId)
    , m_positionX(positionX)
    , m_positionY(positionY)
    , m_positionZ(positionZ)
    , m_positionRotary(positionRotary)
    , m_measuredLength(measuredLength)
    , m_length(length)
    , m_radius(radius)
    , m_dbMeasuredLength(dbMeasuredLength)
    , m_comment(comment)
    , m_toolDbNo(toolDbNo)
{ }

QList<ToolHolderEntry> ToolHolderEntry::selectAll(SettingsBase *database)
{
    return selectHolders(
        applicationDatabaseOr(database), holderSelect + QStringLiteral(" ORDER BY th.holder_no;"));
}

QList<ToolHolderEntry> ToolHolderEntry::selectByController(int controllerId, SettingsBase *database)
{
    return selectHolders(applicationDatabaseOr(database),
        holderSelect
            + QStringLiteral(" WHERE th.controller_id = :controller_id ORDER BY th.holder_no;"),
        { { QStringLiteral(":controller_id"), controllerId } });
}

int ToolHolderEntry::insert(const ToolHolderEntry &entry, SettingsBase *database)
{
    SettingsBase *db = applicationDatabaseOr(database);
    if (!db)
        return 0;
    // Starts with the entry's own number, which is replaced below when it is 0 or negative. With
    // three holders stored for the controller, an entry numbered 0 becomes 4, while one numbered 6
    // stays 6.
    SettingsBase::Values values = holderValues(entry);
    // A numbered holder keeps its place: numbering by the stored count would
    // give a holder appended after removals, or moved above stored ones, the
    // number of another.
    if (entry.holderNo() <= 0)
        values.insert(
            QStringLiteral(":holder_no"), storedHolderCount(db, entry.controllerId()) + 1);
    // The tool's length first: a holder stored without it would be inserted
    // again by the caller's next try.
    if (!storeToolLength(db, entry))
        return 0;
    // Gives the new row's id, or 0 on failure; by then the tool already has its new measured
    // length, and a retry simply writes the same value again.
    return db->executeInsert(
        QStringLiteral("INSERT INTO tool_holders (controller_id, holder_no, tool_db_id, "
                       "position_x, position_y, position_z, position_rotary, measured_length) "
                       "VALUES (:controller_id, :holder_no, :tool_db_id, :position_x, "
                       ":position_y, :position_z, :position_rotary, :measured_length);"),
        values);
}

bool ToolHolderEntry::update(const ToolHolderEntry &entry, SettingsBase *database)
{
    SettingsBase *db = applicationDatabaseOr(database);
    if (!db)
        return false;
    SettingsBase::Values values = holderValues(entry);
    values.insert(QStringLiteral(":id"), entry.id());
    // The row goes first here, the reverse of insert: a holder that no longer exists fails at this
    // point and leaves the tool's length alone. A repeated update adds no row, so this order
    // carries no risk of duplicates.
    if (!db->executeChange(
            QStringLiteral("UPDATE tool_holders SET controller_id = :controller_id, holder_no = "
                           ":holder_no, tool_db_id = :tool_db_id, position_x = :position_x, "
                           "position_y = :position_y, position_z = :position_z, position_rotary "
                           "= :position_rotary, measured_length = :measured_length WHERE id = "
                           ":id;"),
            values))
        return false;
    return storeToolLength(db, entry);
}

// Gives the new id after an insert but just 1 after an update, so only the result of an insert may
// be kept as the entry's id.
int ToolHolderEntry::save(const ToolHolderEntry &entry, SettingsBase *database)
{
    if (entry.id() == 0)
        return insert(entry, database);
    return update(entry, database) ? 1 : 0;
}

// executeCommand does not ask whether a row matched, so deleting an id that is already gone still
// gives true. The tool stays in the tool table.
bool ToolHolderEntry::deleteById(int id, SettingsBase *database)
{
    SettingsBase *db = applicationDatabaseOr(database);
    return db
        && db->executeCommand(QStringLiteral("DELETE FROM tool_holders WHERE id = :id"),
            { { QStringLiteral(":id"), id } });
}

bool ToolHolderEntry::remove(const ToolHolderEntry &entry, SettingsBase *database)
{
    return deleteById(entry.id(), database);
}

// Removes the holders of this controller only; the tools they carried and other controllers'
// holders stay.
bool ToolHolderEntry::deleteByController(int controllerId, SettingsBase *database)
{
    SettingsBase *db = applicationDatabaseOr(database);
    return db
        && db->executeCommand(
            QStringLiteral("DELETE FROM tool_holders WHERE controller_id = :controller_id"),
            { { QStringLiteral(":controller_id"), controllerId } });
}

// Returns nothing, so the caller cannot tell a failure or a missing database from success.
void ToolHolderEntry::deleteAll(SettingsBase *database)
{
    if (SettingsBase *db = applicationDatabaseOr(database))
        db->executeCommand(QStringLiteral("DELETE FROM tool_holders;"));
}

// Empties the holders of every controller that carry the tool, keeping their positions and
// measured length. No match is still success, which ToolDbEntry::deleteById needs in order to
// delete a tool that no holder carries.
bool ToolHolderEntry::clearToolLink(int toolDbId, SettingsBase *database)
{
    SettingsBase *db = applicationDatabaseOr(database);
    return db
        && db->executeCommand(
            QStringLiteral(
                "UPDATE tool_holders SET tool_db_id = 0 WHERE tool_db_id = :tool_db_id;"),
            { { QStringLiteral(":tool_db_id"), toolDbId } });
}

// The condition skips holders that are already empty, so only linked rows are rewritten.
bool ToolHolderEntry::clearAllToolLinks(SettingsBase *database)
{
    SettingsBase *db = applicationDatabaseOr(database);
    return db
        && db->executeCommand(
            QStringLiteral("UPDATE tool_holders SET tool_db_id = 0 WHERE tool_db_id <> 0;"));
}

// Looks across all controllers. Without a database, or when the statement fails, the answer is
// also false, so false does not prove that the tool is free.
bool ToolHolderEntry::isToolUsed(int toolDbId, SettingsBase *database)
{
    SettingsBase *db = applicationDatabaseOr(database);
    if (!db)
        return false;
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(
        QStringLiteral("SELECT COUNT(*) FROM tool_holders WHERE tool_db_id = :tool_db_id;"),
        { { QStringLiteral(":tool_db_id"), toolDbId } }));
    return query->next() && query->value(0).toInt() > 0;
}

// Writes the holders only and not the tool, whose row the caller has already updated. The id must
// not be 0: that is the link of every empty holder, and all of them would get the length. A tool
// that no holder carries gives true.
bool ToolHolderEntry::updateMeasuredLength(
    int toolDbId, double measuredLength, SettingsBase *database)
{
    SettingsBase *db = applicationDatabaseOr(database);
    return db
        && db->executeCommand(QStringLiteral("UPDATE tool_holders SET measured_length = "
                                             ":measured_length WHERE tool_db_id = :tool_db_id;"),
            { { QStringLiteral(":measured_length"), measuredLength },
                { QStringLiteral(":tool_db_id"), toolDbId } });
}
