#pragma once

#include "tasks/taskprogrambase.h"
#include "util/compositeexecutable.h"

#include <QObject>

// The preparation steps that run before a task's G-code. Rebuilt at each
// start; for now it has no steps.
class PreExecutable : public QObject, public CompositeExecutable, public TaskProgramBase
{
    Q_OBJECT
public:
    explicit PreExecutable(ProgramTask *task);
    ~PreExecutable() override;

protected:
    void doStart(ExecutionContext *context) override;
};
