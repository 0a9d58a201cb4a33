#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

#include <memory>

class ProgramTask;
class QAbstractItemModel;
class TaskListWidget;

namespace Ui {
class ProgramTaskItemWidget;
}

// One row of the task list: the task's number and file name, bold, italic
// and underlined while its program is loaded, with Edit and Delete buttons.
// A left double click loads the task's program.
class ProgramTaskItemWidget : public QWidget
{
    Q_OBJECT
public:
    // model is the task list model; taskListWidget holds the view.
    ProgramTaskItemWidget(
        QAbstractItemModel *model, QWidget *parent, TaskListWidget *taskListWidget);
    ~ProgramTaskItemWidget() override;

    void setIndex(const QModelIndex &index);
    // Null without a task at the row.
    ProgramTask *task() const;
    void refresh();

private:
    bool onDoubleClick(QEvent *event);
    void onDeleteClicked();
    void onEditClicked();

    std::unique_ptr<Ui::ProgramTaskItemWidget> m_ui;
    // Persistent: an open editor stays on its task while rows move.
    QPersistentModelIndex m_index;
    QPointer<QAbstractItemModel> m_model;
    QPointer<TaskListWidget> m_taskListWidget;
};
