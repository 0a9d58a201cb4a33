/*
 * Presents a task list as rows for a settings dialog, with an extra row in front that stands for
 * the list itself, so a list of 3 tasks gives 4 rows.
 */
#include "tasks/ui/tasksettingslistmodel.h"

#include "tasks/programtask.h"
#include "tasks/programtasklist.h"

TaskSettingsListModel::TaskSettingsListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

TaskSettingsListModel::~TaskSettingsListModel() = default;

void TaskSettingsListModel::setTaskList(ProgramTaskList *list) { m_list = list; }

int TaskSettingsListModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children under its rows.
    if (parent.isValid())
        return 0;
    // With no list set, or after it was deleted, the common row remains.
    return (m_list ? m_list->count() : 0) + 1;
}

QVariant TaskSettingsListModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return row == 0 ? tr("Common settings") : tr("Task %1").arg(row);
    case Qt::UserRole:
        if (row == 0)
            return QVariant::fromValue<void *>(m_list.data());
        // The reader has to cast the void pointer back to ProgramTask. Row 3 gives the task at
        // index 2.
        return QVariant::fromValue<void *>(m_list ? m_list->task(row - 1) : nullptr);
    default:
        return QVariant();
    }
}

Qt::ItemFlags TaskSettingsListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == 0)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return QAbstractListModel::flags(index);
}
