#pragma once

#include "controller/backgroundtaskattributes.h"

#include <QList>

class SettingsBase;

// The store of background tasks (table background_tasks). Tasks belong to no
// controller. Holds nothing between calls; create one for each use.
class BackgroundTasksSettings
{
public:
    // Every row, whatever its controller.
    QList<controller::BackgroundTaskAttributes> load();
    // Inserts each task whose id is -1 and gives it the new id, updates the
    // others by id, then deletes the rows of idsToDelete one by one. A task
    // whose insert fails keeps -1, so the next save tries again. The database
    // defaults to the application's.
    void save(QList<controller::BackgroundTaskAttributes> &tasks, const QList<int> &idsToDelete,
        SettingsBase *database = nullptr);
};
