#pragma once

#include <QString>
#include <QStringList>

class AUserInterface;
class CompositeExecutable;
class Executable;
class MainSettings;
class ProgramTask;
class ProgramTaskList;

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
    // Appends one owned macro program per id, in order.
    static void addMacroPrograms(CompositeExecutable *composite, const QStringList &macroIds);

private:
    ProgramTask *m_task;
    ProgramTaskList *m_taskList;
};
