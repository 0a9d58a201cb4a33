#include "tooldbentry.h"

#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"

#include <QSqlQuery>

#include <memory>

QList<ToolDbEntry> ToolDbEntry::selectByNumber(int number, SettingsBase *database)
{
    QList<ToolDbEntry> entries;
    SettingsBase *db = database ? database : applicationDatabase();
    if (!db)
        return entries;
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(
        QStringLiteral("SELECT id, tool_db_no, length, radius, measured_length, comment FROM "
                       "tool_database WHERE tool_db_no = :tool_db_no ORDER BY id;"),
        { { QStringLiteral(":tool_db_no"), number } }));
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

namespace {

// True when the statement ran and changed at least one row.
bool changedRows(SettingsBase *db, const QString &sql, const SettingsBase::Values &values)
{
    const std::unique_ptr<QSqlQuery> query(db->executeQuery(sql, values));
    return query->isActive() && !db->lastError().isValid() && query->numRowsAffected() > 0;
}

} // namespace

bool ToolDbEntry::save(SettingsBase *database)
{
    SettingsBase *db = database ? database : applicationDatabase();
    if (!db)
        return false;
    SettingsBase::Values values { { QStringLiteral(":tool_db_no"), m_toolDbNo },
        { QStringLiteral(":length"), m_length }, { QStringLiteral(":radius"), m_radius },
        { QStringLiteral(":measured_length"), m_measuredLength },
        { QStringLiteral(":comment"), m_comment } };
    if (m_id == 0) {
        const int id = db->executeInsert(
            QStringLiteral("INSERT INTO tool_database (tool_db_no, length, radius, "
                           "measured_length, comment) VALUES (:tool_db_no, :length, :radius, "
                           ":measured_length, :comment);"),
            values);
        if (id <= 0)
            return false;
        m_id = id;
        return true;
    }
    values.insert(QStringLiteral(":id"), m_id);
    return changedRows(db,
        QStringLiteral("UPDATE tool_database SET tool_db_no = :tool_db_no, length = :length, "
                       "radius = :radius, measured_length = :measured_length, comment = "
                       ":comment WHERE id = :id;"),
        values);
}

bool ToolDbEntry::deleteById(int id, SettingsBase *database)
{
    SettingsBase *db = database ? database : applicationDatabase();
    return db
        && changedRows(db, QStringLiteral("DELETE FROM tool_database WHERE id = :id"),
            { { QStringLiteral(":id"), id } });
}
