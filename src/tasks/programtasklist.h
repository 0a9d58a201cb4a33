#pragma once

#include "settings/records/atasklist.h"

#include <QByteArray>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class CompositeExecutable;
class Executable;
class ProgramTask;
class QStandardItem;
class QStandardItemModel;

// The job: the ordered tasks with the list's repeat settings. At once a row
// model (one row per task) for the task-list widgets, the run chain that runs
// the enabled tasks' programs in row order, and a document kept in a
// task-list file that knows whether it changed since it was saved or opened.
// GUI thread only.
class ProgramTaskList : public ATaskList
{
    Q_OBJECT
public:
    // The run chain: a composite whose text sums up the run.
    class TaskListWork;

    explicit ProgramTaskList(QObject *parent = nullptr);
    ~ProgramTaskList() override;

    // A settings document with the same parent: clones of the tasks and the
    // list's settings, no run chain steps and no newTaskCreated.
    ProgramTaskList *clone() const;
    // File name, ignoreM6TCommand, the repeat settings and counter, and the
    // loaded and current rows.
    void copyListSettings(const ProgramTaskList *other);
    // Only for the same number of tasks: each task's settings, then the
    // list's; then saves and returns save's result. Otherwise false.
    bool applyFrom(const ProgramTaskList *edited);

    int count() const override;
    bool isValidRow(int row) const { return row >= 0 && row < count(); }
    TaskAttributes *taskAttributes(int row) const override;
    TaskAttributes *appendTask(const QString &gcodeFile) override;
    // Null for a row out of range.
    ProgramTask *task(int row) const;
    // -1 when the task has no row here.
    int taskRow(const ProgramTask *task) const;
    QPersistentModelIndex index(int row) const;
    QStandardItemModel *model() const;
    QPersistentModelIndex loadedIndex() const;
    QPersistentModelIndex currentIndex() const;
    void setCurrentIndex(int row);

    // row -1 appends.
    ProgramTask *createTask(const QString &gcodeFile, int row = -1);
    void insertEmptyTasks(int count, int first = -1);
    // Links the task to a new row; row -1 appends.
    QPersistentModelIndex insertTaskRow(ProgramTask *task, int row = -1);
    void openFile(const QString &fileName);
    void addTasks(const QStringList &files, bool append);
    // Inclusive rows; last -1 means first.
    void removeTasks(int first, int last = -1);
    void clear();
    // The first half of a drag-and-drop move of one row; the view then
    // removes the source row.
    void insertMovedTask(int from, int to);
    // Only while the run chain is not running.
    void loadTask(int row, bool force = false);
    void setAllEnabled(bool enabled);
    bool hasEnabledTasks() const;
    // Null when no row is loaded.
    Executable *loadedTaskProgram() const;

    // The run chain.
    Executable *executable() const;
    CompositeExecutable *tasksChain() const;
    void setStartIndex(int n);
    // Runs the running chain's steps once more.
    void repeat();
    QStringList tasksSpentTime(int n) const;
    void setTasksSpentTime(const QStringList &times);
    QByteArray enabledStates() const;
    void setEnabledStates(const QByteArray &states);

    // The task-list folder, created when missing.
    static QString tasklistDirectory();
    bool loadFromFile();
    bool save();
    // The chooser gets the proposed path and returns the chosen one, empty to
    // cancel.
    bool saveAs(const std::function<QString(const QString &)> &chooser);
    bool setSaved(bool saved);
    bool isSaved() const;

Q_SIGNALS:
    void taskChanged(int row);
    void loadedIndexChanged(int previous, int current);
    void hasEnabledTasksChanged();
    void taskRemoveBegin(int first, int last);
    void taskRemoveEnd();
    void taskInsertBegin(int first, int last);
    void taskInsertEnd();
    void newTaskCreated(ProgramTask *task);
    void becomesEmpty();
    void taskAboutToLoad(ProgramTask *task);

private:
    class Impl;

    void attachTask(ProgramTask *task, QStandardItem *item);
    void onTaskLoaded();
    void onTaskUnloaded();
    void onTaskChanged();
    void onTaskAboutToDelete();
    void updateHasEnabledTasks();
    void setLoadedIndex(const QPersistentModelIndex &index);
    QVariantMap fileContents() const;
    QString summaryText() const;

    std::unique_ptr<Impl> d;
};
