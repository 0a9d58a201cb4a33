#pragma once

#include <QEvent>
#include <QPointer>

class ProgramTask;
class ProgramWithData;

// Asks, on a later turn, the task's list (the event's receiver) to delete the
// task; the view's filter on the list decides.
class TaskDeleteEvent : public QEvent
{
public:
    explicit TaskDeleteEvent(ProgramTask *task);

    // One registered type for the whole process.
    static QEvent::Type type();
    // Posts an event for the task to its parent; nothing for a null task.
    static void post(ProgramTask *task);

    ProgramTask *task() const;
    // Null without a task.
    ProgramWithData *program() const;
    void deleteTask();

private:
    // The task may go before the event arrives.
    QPointer<ProgramTask> m_task;
};
