#pragma once

#include "tasks/taskprogrambase.h"
#include "util/compositeexecutable.h"

#include <QObject>

// The step that brings the machine back to where a remembered run was
// interrupted, in place of the hard-limits check of a restored run. Nothing
// marks a run restored yet, so it has no steps of its own for now.
class RestoreExecutable : public QObject, public CompositeExecutable, public TaskProgramBase
{
    Q_OBJECT
public:
    explicit RestoreExecutable(ProgramTask *task);
    ~RestoreExecutable() override;

protected:
    void doStart(ExecutionContext *context) override;
};
