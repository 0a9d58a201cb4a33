/*
 * Lets scripts control the job and add tasks. The constructor takes the main executor and the list
 * holder from the run's context, and each method checks its pointer before use. The list is
 * fetched from the holder at each call, because the holder may have replaced it since.
 */
#include "tasklistproperty.h"

#include "gcode/programs/programexecutioncontext.h"
#include "machine/imainexecutor.h"
#include "scripting/localscriptvars.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"
#include "util/executable.h"

#include <QFileInfo>

TaskListProperty::TaskListProperty(LocalScriptVars *root)
    : QObject(root)
{
    if (const ProgramExecutionContext *context = root->context()) {
        m_mainExecutor = context->entry<IMainExecutor>();
        m_holder = context->entry<TaskListHolder>();
    }
}

void TaskListProperty::start_hold()
{
    if (m_mainExecutor)
        m_mainExecutor->startOrContinue();
}

void TaskListProperty::stop()
{
    if (m_mainExecutor)
        m_mainExecutor->stop(false);
}

int TaskListProperty::is_running()
{
    return m_mainExecutor && m_mainExecutor->isExecutingProgram() ? 1 : 0;
}

int TaskListProperty::add_task(const QString &path, bool need_overwrite_tasklist)
{
    ProgramTaskList *list = m_holder ? m_holder->taskList() : nullptr;
    // A list whose executable has a context is taking part in a run, and its tasks must not change
    // then.
    if (!list || (list->executable() && list->executable()->context()))
        return 0;
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile())
        return 0;
    if (need_overwrite_tasklist)
        list->addTasks({ path }, false);
    else
        list->createTask(path, -1);
    return 1;
}

int TaskListProperty::add_task(const QString &path) { return add_task(path, false); }
