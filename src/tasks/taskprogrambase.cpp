/*
 * Gives a task program and its steps a common view of their surroundings: the enclosing task list
 * and its run, application-wide settings and services, and helpers for building steps. The task
 * and list pointers are fixed at construction, while the rest is looked up at each call, so an
 * answer such as isStandalone() can differ from one run to the next.
 */
#include "tasks/taskprogrambase.h"

#include "gcode/programs/programexecutioncontext.h"
#include "machine/auserinterface.h"
#include "services/mainproviderinheritable.h"
#include "settings/mainsettings.h"
#include "tasks/executableutils.h"
#include "tasks/macroprogram.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/restoreprogramstate.h"

namespace {

ProgramTaskList *listAbove(const QObject *task)
{
    // The walk starts at the parent, not at the task itself, and a null task falls straight
    // through to null.
    for (QObject *object = task ? task->parent() : nullptr; object; object = object->parent()) {
        if (auto *list = qobject_cast<ProgramTaskList *>(object))
            return list;
    }
    return nullptr;
}

} // namespace

// The list is looked for here alone, so the task needs its parent before this object is made; a
// later change of parent goes unnoticed.
TaskProgramBase::TaskProgramBase(ProgramTask *task)
    : m_task(task)
    , m_taskList(listAbove(task))
{ }

TaskProgramBase::~TaskProgramBase() = default;

bool TaskProgramBase::isRestored() const
{
    return m_task && RestoreProgramState::isRestored(m_task->program());
}

// Belonging to a list is not enough to be part of its run: a task started while its list is idle
// counts as standalone too.
bool TaskProgramBase::isStandalone() const
{
    return !m_taskList || !m_taskList->executable()->isRunning();
}

AUserInterface *TaskProgramBase::userInterface() { return AUserInterface::instance(); }

controller::CncDataProxyProvider *TaskProgramBase::cncDataProvider()
{
    return MainProviderInheritable::cncDataProvider();
}

MainSettings *TaskProgramBase::mainSettings() { return MainProviderInheritable::mainSettings(); }

bool TaskProgramBase::radiusCompensationEnabled()
{
    const MainSettings *settings = mainSettings();
    return settings && settings->radiusCompensation.value();
}

Executable *TaskProgramBase::macroProgram(const QString &macroId)
{
    return new MacroProgram(macroId);
}

CompositeExecutable *TaskProgramBase::commands(const QStringList &lines)
{
    return ExecutableUtils::commands(lines, mainSettings());
}

void TaskProgramBase::addMacroPrograms(CompositeExecutable *composite, const QStringList &macroIds)
{
    for (const QString &id : macroIds)
        composite->addOwnedExecutable(macroProgram(id));
}

CompositeExecutable *TaskProgramBase::addStepWithCommandsSlot(
    CompositeExecutable *composite, const SlotWork &work)
{
    // Both leave the composite together, so the step never sees a dead slot.
    auto *slot = new CompositeExecutable;
    // The step stands before the slot, so the work can fill the slot before its turn comes. The
    // work is captured by value because the step outlives this call.
    composite->addStep([work, slot](const Executable::DoneCallback &done, Executable *step) {
        work(done, step, slot);
    });
    composite->addOwnedExecutable(slot);
    return slot;
}

void TaskProgramBase::ask(ExecutionContext *context, QObject *parent, int kind,
    const QString &title, const QString &text, const QList<ADialog::Action> &buttons,
    const std::function<void(ADialog::Action)> &handler)
{
    // Here the handler runs before ask() returns, so a caller must have its own state ready before
    // calling.
    AUserInterface *ui = userInterface();
    if (!ui || !context) {
        handler(ADialog::Action(0));
        return;
    }
    ADialog *dialog = ui->createDialog(parent, kind, title, text, buttons);
    QObject::connect(dialog, &ADialog::finished, context, handler);
}

ScriptVars *TaskProgramBase::scriptVars(ExecutionContext *context)
{
    return ProgramExecutionContext::entry<ScriptVars>(context);
}
