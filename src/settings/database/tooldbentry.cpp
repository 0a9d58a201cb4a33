/*
 * Reads and writes the tool table and keeps the tool holders in step with it. The selects share
 * one column list and one row reader, while insert and update share one set of bound values.
 * Changes that reach the holders go through ToolHolderEntry on the database already resolved here:
 * an update writes the tool first and then its holders, a deletion empties the holders first and
 * then removes the tool.
 */
#include "settings/database/tooldbentry.h"

#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/database/toolholderentry.h"

#include <QSqlQuery>
#include <QVariant>

#include <memory>

namespace {

// Left without a semicolon so that each caller can add its own WHERE and ORDER BY; the caller also
// ends the statement.
const QString toolSelect = QStringLiteral(
    "SELECT id, tool_db_no, length, radius, measured_length, comment FROM tool_database");

// Reads by column name, so the order in the SELECT is free, but a column renamed there has to be
// renamed here. The constructor takes three doubles in a row, which the compiler cannot tell
// apart.
ToolDbEntry readTool(const QSqlQuery &query)
{
    return ToolDbEntry(query.value(QStringLiteral("id")).toInt(),
        query.value(QStringLiteral("tool_db_no")).toInt(),
        query.value(QStringLiteral("length")).toDouble(),
        query.value(QStringLiteral("radius")).toDouble(),
        query.value(QStringLiteral("measured_length")).toDouble(),
        query.value(QStringLiteral("comment")).toString());
}

QList<ToolDbEntry> selectTools(
    SettingsBase *db, const QString &sql, const SettingsBase::Values &values = {})
{
    QList<ToolDbEntry> entries;
    if (!db)
        return entries;
    // The query is owned here and deleted on return, after the rows have been copied into entries.
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(sql, values));
    while (query->next())
        entries << readTool(*query);
    return entries;
}

// Leaves out the id: an insert lets the database assign it, and update adds :id for its WHERE
// clause.
SettingsBase::Values toolValues(const ToolDbEntry &entry)
{
    return { { QStringLiteral(":tool_db_no"), entry.toolNo() },
        { QStringLiteral(":length"), entry.length() },
        { QStringLiteral(":radius"), entry.radius() },
        { QStringLiteral(":measured_length"), entry.measuredLength() },
        { QStringLiteral(":comment"), entry.comment() } };
}

} // namespace

ToolDbEntry::ToolDbEntry(
    int id, int toolNo, double length, double radius, double measuredLength, const QString &comment)
    : m_id(id)
    , m_toolNo(toolNo)
    , m_length(length)
    , m_radius(radius)
    , m_measuredLength(measuredLength)
    , m_comment(comment)
{ }

// There is no ORDER BY, so callers must not rely on the order of the rows.
QList<ToolDbEntry> ToolDbEntry::selectAll(SettingsBase *database)
{
    return selectTools(applicationDatabaseOr(database), toolSelect + QLatin1Char(';'));
}

QList<ToolDbEntry> ToolDbEntry::selectByNumber(int number, SettingsBase *database)
{
    return selectTools(applicationDatabaseOr(database),
        toolSelect + QStringLiteral(" WHERE tool_db_no = :tool_db_no ORDER BY id;"),
        { { QStringLiteral(":tool_db_no"), number } });
}

bool ToolDbEntry::selectById(int id, ToolDbEntry &entry, SettingsBase *database)
{
    // Reads into a list first, so that entry is assigned only once a row is known to exist.
    const QList<ToolDbEntry> rows = selectTools(applicationDatabaseOr(database),
        toolSelect + QStringLiteral(" WHERE id = :id;"), { { QStringLiteral(":id"), id } });
    if (rows.isEmpty())
        return false;
    entry = rows.first();
    return true;
}

QList<int> ToolDbEntry::selectNumbers(SettingsBase *database)
{
    QList<int> numbers;
    SettingsBase *db = applicationDatabaseOr(database);
    if (!db)
        return numbers;
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(
        QStringLiteral("SELECT DISTINCT tool_db_no FROM tool_database ORDER BY tool_db_no;")));
    // Read by position, as DISTINCT leaves a single column.
    while (query->next())
        numbers << query->value(0).toInt();
    return numbers;
}

int ToolDbEntry::insert(const ToolDbEntry &entry, SettingsBase *database)
{
    SettingsBase *db = applicationDatabaseOr(database);
    if (!db)
        return 0;
    return db->executeInsert(
        QStringLiteral("INSERT INTO tool_database (tool_db_no, length, radius, measured_length, "
                       "comment) VALUES (:tool_db_no, :length, :radius, :measured_length, "
                       ":comment);"),
        toolValues(entry));
}

bool ToolDbEntry::update(const ToolDbEntry &entry, SettingsBase *database)
{
    SettingsBase *db = applicationDatabaseOr(database);
    if (!db)
        return false;
    SettingsBase::Values values = toolValues(entry);
    values.insert(QStringLiteral(":id"), entry.id());
    // executeChange, unlike executeCommand, also fails when no row matched. An unknown id
    // therefore stops here and the holders are left as they were.
    if (!db->executeChange(
            QStringLiteral("UPDATE tool_database SET tool_db_no = :tool_db_no, length = :length, "
                           "radius = :radius, measured_length = :measured_length, comment = "
                           ":comment WHERE id = :id;"),
            values))
        return false;
    // The holders live in the same file: a copy of the database must not
    // change the live holders.
    return ToolHolderEntry::updateMeasuredLength(entry.id(), entry.measuredLength(), db);
}

// The result is an id only after an insert. A new entry stored as row 7 gives 7, but saving it
// again with id 7 gives 1, so a caller must not take the result of an update as the id.
int ToolDbEntry::save(const ToolDbEntry &entry, SettingsBase *database)
{
    if (entry.id() == 0)
        return insert(entry, database);
    return update(entry, database) ? 1 : 0;
}

bool ToolDbEntry::deleteById(int id, SettingsBase *database)
{
    SettingsBase *db = applicationDatabaseOr(database);
    if (!db)
        return false;
    // A tool still linked from a holder must stay: the link would point
    // nowhere.
    return ToolHolderEntry::clearToolLink(id, db)
        && db->executeChange(QStringLiteral("DELETE FROM tool_database WHERE id = :id"),
            { { QStringLiteral(":id"), id } });
}

bool ToolDbEntry::remove(const ToolDbEntry &entry, SettingsBase *database)
{
    return deleteById(entry.id(), database);
}

// The && chain keeps the order: without a database nothing runs, and the tools stay when the links
// could not be cleared.
bool ToolDbEntry::deleteAll(SettingsBase *database)
{
    SettingsBase *db = applicationDatabaseOr(database);
    return db && ToolHolderEntry::clearAllToolLinks(db)
        && db->executeCommand(QStringLiteral("DELETE FROM tool_database;"));
}
