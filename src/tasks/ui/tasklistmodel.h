#pragma once

#include <QAbstractListModel>
#include <QPersistentModelIndex>
#include <QPointer>

class ProgramTaskList;

// The task list as a two-column table: column 0 whether each task takes part
// in the run (with a header check box for all), column 1 the task itself.
// Rows are reordered by dragging one row between two others. It follows the
// list's insertions, removals and task changes; a new list gets a new model.
class TaskListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit TaskListModel(QObject *parent = nullptr);
    ~TaskListModel() override;

    void setTaskList(ProgramTaskList *list);
    ProgramTaskList *taskList() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The header check box switches every task; it is not recomputed when
    // single tasks are switched.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
        int role = Qt::EditRole) override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
        const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    // One row while a drop is under way moves the dragged task there; else
    // new tasks without a file.
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The format that carries the dragged row, as 4 big-endian bytes.
    static const QString sourceRowFormat;

private:
    void onTaskChanged(int row);
    void onTaskInsertBegin(int first, int last);
    void onTaskInsertEnd();
    void onTaskRemoveBegin(int first, int last);
    void onTaskRemoveEnd();
    bool isTaskIndex(const QModelIndex &index) const;

    QPointer<ProgramTaskList> m_taskList;
    bool m_allTasksEnabled = true;
    QPersistentModelIndex m_dragSource;
};
