/*
 * Carries a request to delete a task through the event queue to the task's parent, where the
 * receiver can inspect the task and its program before calling deleteTask.
 */
#include "tasks/taskdeleteevent.h"

#include "gcode/programs/programwithdata.h"
#include "tasks/programtask.h"
#include "util/executable.h"

#include <QCoreApplication>

TaskDeleteEvent::TaskDeleteEvent(ProgramTask *task)
    : QEvent(type())
    , m_task(task)
{ }

QEvent::Type TaskDeleteEvent::type()
{
    // registerEventType hands out a new number at each call, so the static keeps the first one.
    static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
    return registered;
}

void TaskDeleteEvent::post(ProgramTask *task)
{
    if (task)
        QCoreApplication::postEvent(
            task->parent(), new TaskDeleteEvent(task), Qt::NormalEventPriority);
}

ProgramTask *TaskDeleteEvent::task() const { return m_task.data(); }

ProgramWithData *TaskDeleteEvent::program() const
{
    return m_task ? dynamic_cast<ProgramWithData *>(m_task->program()) : nullptr;
}

void TaskDeleteEvent::deleteTask()
{
    if (m_task)
        m_task->deleteAfterUnload();
}
