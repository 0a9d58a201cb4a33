/*
 * Looks up the stored tools that carry a given number and returns them as entries, lowest id
 * first.
 */
#include "tooldbentry.h"

#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"

#include <QSqlQuery>

#include <memory>

QList<ToolDbEntry> ToolDbEntry::selectByNumber(int number, SettingsBase *database)
{
    QList<ToolDbEntry> entries;
    // A caller may pass its own database; otherwise the application's is used, and with neither
    // the result is an empty list, the same as for an unknown number.
    SettingsBase *db = database ? database : applicationDatabase();
    if (!db)
        return entries;
    // The ordering matters to callers that take the first match, as ToolHolderModel::linkTool
    // does. The unique_ptr frees the query on return.
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(
        QStringLiteral("SELECT id, tool_db_no, length, radius, measured_length, comment FROM "
                       "tool_database WHERE tool_db_no = :tool_db_no ORDER BY id;"),
        { { QStringLiteral(":tool_db_no"), number } }));
    // NULL columns convert to 0 or an empty string.
    while (query->next()) {
        ToolDbEntry entry;
        entry.setId(query->value(QStringLiteral("id")).toInt());
        entry.setToolDbNo(query->value(QStringLiteral("tool_db_no")).toInt());
        entry.setLength(query->value(QStringLiteral("length")).toDouble());
        entry.setRadius(query->value(QStringLiteral("radius")).toDouble());
        entry.setMeasuredLength(query->value(QStringLiteral("measured_length")).toDouble());
        entry.setComment(query->value(QStringLiteral("comment")).toString());
        entries << entry;
    }
    return entries;
}
