#pragma once

#include "tasks/ui/filechooser.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class ProgramTaskList;
class QModelIndex;
class TaskListHolder;
class TaskListModel;

namespace Ui {
class TaskListWidget;
}

// The operator's view of the open task list: one row per task, reordered by
// dragging, and buttons that add program files as tasks, open a saved list
// and save the list. It follows whichever list the holder holds.
class TaskListWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TaskListWidget(QWidget *parent = nullptr);
    ~TaskListWidget() override;

    // Once; later calls change nothing.
    void setTaskListHolder(TaskListHolder *holder);
    void setFileChooser(FileChooser chooser);
    const FileChooser &fileChooser() const { return m_chooser; }

    // Asks where to save the list, always, and saves it there; a file that
    // could not be written is reported. An empty list is not saved.
    void saveCurrentList();
    // While the main window closes: offers to save an unsaved list, again
    // after a save that failed.
    void offerSaveOnExit();

public Q_SLOTS:
    void attachList(ProgramTaskList *list);

private Q_SLOTS:
    void on_addTaskButton_clicked();
    void on_openTaskListButton_clicked();
    void on_saveTaskListButton_clicked();

private:
    enum class SaveResult { Saved, Cancelled, Failed };

    SaveResult save();
    void onLoadedIndexChanged(int previous, int current);
    void onCurrentChanged(const QModelIndex &current, const QModelIndex &previous);

    std::unique_ptr<Ui::TaskListWidget> m_ui;
    QPointer<TaskListModel> m_model;
    QPointer<ProgramTaskList> m_list;
    FileChooser m_chooser;
    QPointer<TaskListHolder> m_holder;
};
