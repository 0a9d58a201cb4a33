#pragma once

#include "machine/adialog.h"

#include <QString>
#include <QStringList>

#include <functional>

class AUserInterface;
class CompositeExecutable;
class Executable;
class ExecutionContext;
class MainSettings;
class ProgramTask;
class ProgramTaskList;
class ScriptVars;

namespace controller {
class CncDataProxyProvider;
}

// What the task program and every step of a task share: the task they serve,
// its list, and the look-ups each needs.
class TaskProgramBase
{
public:
    explicit TaskProgramBase(ProgramTask *task);
    virtual ~TaskProgramBase();

    ProgramTask *task() const { return m_task; }
    // The first task list among the task's ancestors, found once; null when
    // there is none.
    ProgramTaskList *taskList() const { return m_taskList; }

    // The task program's current run continues an interrupted one.
    bool isRestored() const;
    // Not run by the task list's running chain.
    bool isStandalone() const;

    static AUserInterface *userInterface();
    static controller::CncDataProxyProvider *cncDataProvider();
    static MainSettings *mainSettings();
    static bool radiusCompensationEnabled();
    // A new program of the macro; the caller owns it.
    static Executable *macroProgram(const QString &macroId);
    // A step that sends the lines with the application's settings; the caller
    // owns it.
    static CompositeExecutable *commands(const QStringList &lines);
    // Appends one owned macro program per id, in order.
    static void addMacroPrograms(CompositeExecutable *composite, const QStringList &macroIds);
    using SlotWork = std::function<void(
        const std::function<void(bool ok)> &done, Executable *step, CompositeExecutable *slot)>;
    // Appends a step and right after it an empty owned composite, the slot
    // where the step puts the commands it builds at run time.
    static CompositeExecutable *addStepWithCommandsSlot(
        CompositeExecutable *composite, const SlotWork &work);
    // Opens a dialog without waiting; the answer reaches the handler once,
    // and only while the run's context exists, so an aborted run ignores it.
    // Without a user interface or a context the handler gets no button (0).
    static void ask(ExecutionContext *context, QObject *parent, int kind, const QString &title,
        const QString &text, const QList<ADialog::Action> &buttons,
        const std::function<void(ADialog::Action)> &handler);
    // The run's script variables; null when the context holds none.
    static ScriptVars *scriptVars(ExecutionContext *context);

private:
    ProgramTask *m_task;
    ProgramTaskList *m_taskList;
};
