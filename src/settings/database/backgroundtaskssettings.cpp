/*
 * Copies background tasks between the background_tasks table and a list of attribute objects. load
 * builds a new list, which is empty when there is no database. save lets each task's id choose
 * between inserting and updating its row, then deletes the rows the caller names.
 */
#include "settings/database/backgroundtaskssettings.h"

#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"

#include <QSqlQuery>

#include <memory>

using controller::BackgroundTaskAttributes;

namespace {

// Marks a task that has no row yet. Once inserted it takes the row's id, so a second save updates
// it instead of adding a duplicate.
constexpr int newTaskId = -1;

} // namespace

QList<BackgroundTaskAttributes> BackgroundTasksSettings::load()
{
    QList<BackgroundTaskAttributes> tasks;
    SettingsBase *db = applicationDatabase();
    if (!db)
        return tasks;
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(
        QStringLiteral("SELECT id, uuid, frequency, enabled, description FROM background_tasks;")));
    while (query->next()) {
        BackgroundTaskAttributes task;
        task.id.setValue(query->value(QStringLiteral("id")).toInt());
        task.description.setValue(query->value(QStringLiteral("description")).toString());
        // Any number other than 0 counts as enabled.
        task.enabled.setValue(query->value(QStringLiteral("enabled")).toInt() != 0);
        task.frequency.setValue(query->value(QStringLiteral("frequency")).toInt());
        task.uuid.setValue(query->value(QStringLiteral("uuid")).toString());
        tasks.append(task);
    }
    return tasks;
}

void BackgroundTasksSettings::save(
    QList<BackgroundTaskAttributes> &tasks, const QList<int> &idsToDelete, SettingsBase *database)
{
    // A database passed in takes precedence over the application's own.
    SettingsBase *db = database ? database : applicationDatabase();
    if (!db)
        return;
    for (BackgroundTaskAttributes &task : tasks) {
        SettingsBase::Values values {
            { QStringLiteral(":uuid"), task.uuid.value() },
            { QStringLiteral(":frequency"), task.frequency.value() },
            { QStringLiteral(":enabled"), task.enabled.value() },
            { QStringLiteral(":description"), task.description.value() },
        };
        if (task.id.value() == newTaskId) {
            // This variant has a type but no value, so the column is bound as NULL.
            values.insert(QStringLiteral(":controller_id"), QVariant(QVariant::Int));
            const int id = db->executeInsert(
                QStringLiteral("INSERT INTO background_tasks (controller_id, uuid, frequency, "
                               "enabled, description) VALUES (:controller_id, :uuid, "
                               ":frequency, :enabled, :description);"),
                values);
            // An id of 0 counts as no new row: the task keeps its mark, and the next save tries
            // the insert again.
            if (id != 0)
                task.id.setValue(id);
            continue;
        }
        values.insert(QStringLiteral(":id"), task.id.value());
        db->executeCommand(QStringLiteral("UPDATE background_tasks SET uuid = :uuid, frequency = "
                                          ":frequency, enabled = :enabled, description = "
                                          ":description WHERE id = :id;"),
            values);
    }
    // A placeholder stands for one value, so ids 3 and 7 take two statements. Deleting comes last,
    // so a task that is also in the list above still loses its row.
    for (const int id : idsToDelete)
        db->executeCommand(QStringLiteral("DELETE FROM background_tasks WHERE id IN (:ids)"),
            { { QStringLiteral(":ids"), id } });
}
