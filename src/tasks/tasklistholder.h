#pragma once

#include <QObject>
#include <QString>

#include <memory>

class ProgramTaskList;

// Holds the one open task list and is the only place that makes a new one:
// at start, when a task-list file is opened, when a run is restored and when
// the open list loses its last task. Holders of the list re-attach on
// newCreated. GUI thread only.
class TaskListHolder : public QObject
{
    Q_OBJECT
public:
    explicit TaskListHolder(QObject *parent = nullptr);
    ~TaskListHolder() override;

    // Deletes the current list, then makes a new one read from the file
    // (none for an empty name) and announces it before returning it.
    ProgramTaskList *create(const QString &fileName);
    // Null before the first create.
    ProgramTaskList *taskList() const;

Q_SIGNALS:
    // Inside create, before newCreated: for what completes a new list (its
    // repeater) before the list's other followers see it.
    void created(ProgramTaskList *list);
    void newCreated(ProgramTaskList *list);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};
