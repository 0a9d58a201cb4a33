#pragma once

#include "util/executable.h"

#include <QObject>
#include <QString>

#include <functional>

class QUuid;

// What the main executor tells those who follow its runs: the start and end
// of every run it attaches, and of every macro it runs.
class MainExecutorEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    // The macro's uuid text, with braces.
    void macroStarted(const QString &id);
    void macroDone(const QString &id);
    void executionStarted(Executable *executable);
    void executionDone(Executable *executable);
};

// Macros through the main executor: what the macro panel, hot keys and the
// pendant may ask of it.
class IMainMacroExecutor
{
public:
    virtual ~IMainMacroExecutor() = default;

    // Nothing runs, no jog is pending, the controller is online and Idle.
    virtual bool isMachineReady() const = 0;
    // Ready, or a macro runs that may be stopped.
    virtual bool canToggleMacro() const = 0;
    // Stops the running macro, or runs the selectable macro at index.
    virtual void toggleMacro(int index) = 0;
    // The selectable macro at index, only when the machine is ready.
    virtual void runMacro(int index) = 0;
    // The macro of that uuid text; no readiness test.
    virtual void runMacro(const QString &id) = 0;
    virtual void runMacro(const QUuid &uuid) = 0;
    // Ends the running macro and stops the machine as every stop does,
    // watched until it rests.
    virtual void stopMacro() = 0;
    virtual bool isMacroRunning() const = 0;
};

// The one entry through which jobs and macros reach the machine. Its own
// services sit above this layer; the machine model sees it through here.
class IMainExecutor : public IMainMacroExecutor
{
public:
    // Online, a program (not a macro) runs, and the controller is not in check mode.
    virtual bool canPause() const = 0;
    // An executable is running.
    virtual bool isExecuting() const = 0;
    // Running, and not a macro.
    virtual bool isExecutingProgram() const = 0;
    // A program runs and the machine is held or queued.
    virtual bool isPaused() const = 0;
    // Posted; null takes the job at hand. Dropped when, at its turn, the
    // controller is offline or something runs.
    virtual void start(Executable *executable = nullptr) = 0;
    // A forced stop that remembers nothing.
    virtual void abort() = 0;
    // An ordinary stop; for a running program, restoreOnAbort says whether
    // the job is to be resumed later.
    virtual void stop(bool restoreOnAbort) = 0;
    // Feed hold or cycle start, as the machine's state asks.
    virtual void pauseOrResume() = 0;
    // Pauses or resumes what runs, or starts the job.
    virtual void startOrContinue() = 0;
    // The stop of the station's exit: nothing more goes to the controller,
    // what runs (job or macro) ends without its restore commands, and a
    // machine that runs a job, moves or has its tool working is stopped (the
    // jog cancel for a jog, else the feed hold; the stop delay; the stop
    // byte); then stopped runs. A machine last seen at rest is judged by a
    // report asked for after the call: without one it is stopped.
    virtual void stopForExit(const std::function<void()> &stopped) = 0;
    virtual MainExecutorEvents *events() = 0;
};
