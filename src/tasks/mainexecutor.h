#pragma once

#include "machine/imainexecutor.h"
#include "services/mainproviderinheritable.h"
#include "util/error.h"

#include <QObject>

class ActiveProgramHolder;
class ControllerExecutionContext;
class Macro;
class ProgramExecutionContext;
class TaskListHolder;

// The one place through which the operator's work reaches the machine: the
// job (the task list's run or the active program) and macros. At most one
// executable is current; it is started with a fresh context and its start
// and end are told through the events object. The first link of the chain
// that hands the services down. GUI thread only.
class MainExecutor : public QObject, public IMainExecutor, public MainProviderInheritable
{
    Q_OBJECT
public:
    // The holders are borrowed; either may be null.
    MainExecutor(TaskListHolder *taskListHolder, ActiveProgramHolder *activeProgramHolder);
    ~MainExecutor() override;

    // Fills each of its services still empty: itself, the control functions,
    // the script variables and its two holders; then finishes its set-up.
    void initServices(IControlFunctions *controlFunctions, ScriptVars *scriptVars);

    bool isExecuting() const override;
    bool isExecutingProgram() const override;
    bool isPaused() const override;
    void abort() override;
    void stop(bool restoreOnAbort) override;
    void pauseOrResume() override;
    void startOrContinue() override;
    void stopForExit(const std::function<void()> &stopped) override;
    void start(Executable *executable = nullptr) override;
    bool canPause() const override;
    bool isMachineReady() const override;
    bool canToggleMacro() const override;
    bool isMacroRunning() const override;
    void runMacro(int index) override;
    void runMacro(const QString &id) override;
    void runMacro(const QUuid &uuid) override;
    void stopMacro() override;
    void toggleMacro(int index) override;
    MainExecutorEvents *events() override { return m_events; }

    // The context of a run: the controller, the settings, the script
    // variables, this executor, the task-list holder and a tool-radius
    // provider that goes with the context.
    ProgramExecutionContext *makeContext();
    // The executable attached last; null once its signals object is gone.
    Executable *current() const { return m_current; }
    // A run was stopped and the controller still holds its job (a feed
    // hold over a buffer the stop byte did not empty): a cycle start would
    // resume the stopped job, so none is sent until it leaves the hold.
    bool isHeldAfterStop() const { return m_heldAfterStop; }
    // The running job waits at a line refused while the controller's
    // reports were silent: the machine is held, and pauseOrResume goes on
    // from that line once the reports are back.
    bool isRunHeld() const;
    // Held, and a fresh report shows the machine no longer braking into the
    // hold: only then is what it does known, and a cycle start taken.
    bool canResumeHeldRun() const;

Q_SIGNALS:
    // A stopped run ended with the controller in a hold, and again at each
    // start refused for it.
    void heldAfterStop();
    // The running job was held at the refused line, and the machine with it.
    void runHeld(const error::Error &refusal);
    void runResumed();
    // A start came while the machine was being stopped, by a stop of its
    // own or a stopped run's: nothing started.
    void startRefused(const QString &reason);
    // A running program is being stopped: whether to remember it for resuming.
    void setRestoreOnAbort(bool restore);
    // An executable started through start finished successfully.
    void showWorkReport(Executable *executable);

protected:
    void onInitDone() override;

private:
    Executable *defaultExecutable() const;
    bool isStarting() const;
    // Tells why the start goes no further.
    void refuseStart(const QString &reason);
    // Why a job may not start now, else empty: the machine is not seen at
    // rest, by a fresh report, in Idle, Alarm or Check, or it homes.
    QString notAtRestReason() const;
    void attach(Executable *executable, bool reportWork);
    void runMacroProgram(Macro *macro);
    void endRunOnLinkLoss();
    // The current run's context while it runs.
    ControllerExecutionContext *runContext() const;
    void resumeHeldRun();
    void watchReportsAfterHold();
    void onRunDone(Executable *executable);

    MainExecutorEvents *m_events;
    TaskListHolder *m_taskListHolder;
    ActiveProgramHolder *m_activeProgramHolder;
    // The receiver of every connection to the current executable.
    QObject *m_guard;
    Executable *m_current = nullptr;
    bool m_heldAfterStop = false;
    // Whether a report asked for after the held run's feed hold came.
    bool m_reportedAfterHold = false;
    QMetaObject::Connection m_reportsAfterHold;
};
