#pragma once

#include <QObject>
#include <QString>

class IMainExecutor;
class LocalScriptVars;
class TaskListHolder;

// `$.tasklist`: starts, pauses and stops the job and adds tasks to the open
// task list, through the main executor and the task-list holder of the run
// that made the root object (borrowed; null when its context lacks them, and
// then every method does nothing and gives 0).
class TaskListProperty : public QObject
{
    Q_OBJECT
public:
    explicit TaskListProperty(LocalScriptVars *root);

    // Starts the job when nothing runs; pauses or resumes it otherwise.
    Q_INVOKABLE void start_hold();
    // Stops what runs; nothing is remembered for a later restore.
    Q_INVOKABLE void stop();
    // 1 while a program runs; a macro alone reads 0.
    Q_INVOKABLE int is_running();
    // 1 when the file became a task: the only one with need_overwrite_tasklist,
    // else the last. 0 while the list runs or for a path that is no file.
    Q_INVOKABLE int add_task(const QString &path, bool need_overwrite_tasklist);
    Q_INVOKABLE int add_task(const QString &path);

private:
    IMainExecutor *m_mainExecutor = nullptr;
    TaskListHolder *m_holder = nullptr;
};
