#pragma once

#include "util/executable.h"

#include <QObject>
#include <QUuid>

// What the main executor tells those who must give way to a run.
class MainExecutorEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void executionStarted(Executable *executable);
};

// The main executor as the machine model sees it: the executor itself belongs
// to the machine control services, which sit above this layer.
class IMainExecutor
{
public:
    virtual ~IMainExecutor() = default;

    virtual MainExecutorEvents *events() = 0;
    // An executable is running.
    virtual bool isExecuting() const = 0;
    // A program or task list, not a macro, is running.
    virtual bool isExecutingProgram() const = 0;
    // A program (not a macro) is running and the machine is held or queued.
    virtual bool isProgramOnHold() const = 0;
    // Stops the running executable without force; remember keeps the job
    // for a later restore.
    virtual void stop(bool remember) = 0;
    virtual void runMacro(const QUuid &id) = 0;
};
