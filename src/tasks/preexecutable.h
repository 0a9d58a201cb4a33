#pragma once

#include "tasks/taskprogrambase.h"
#include "util/compositeexecutable.h"

#include <QObject>

// The preparation steps that run before a task's G-code: checks, the wait
// for an idle machine, the controller's tables, the work profile, the
// restore or hard-limits check, inside a task-list run the pause, mode change
// and macros before the task, and the start-line set-up. Rebuilt at each
// start; a failed or declined step ends the run before any G-code line.
class PreExecutable : public QObject, public CompositeExecutable, public TaskProgramBase
{
    Q_OBJECT
public:
    explicit PreExecutable(ProgramTask *task);
    ~PreExecutable() override;

    void createExecutorsCheck();
    void createWaitIdle();
    void createToolsTableReader();
    void createWorkProfileApply();
    void createLimitsCheck();
    void createPause();
    void createParserStateReader();
    void createParserSetter();
    void addStartLineCommands(
        const DoneCallback &done, Executable *step, CompositeExecutable *slot);

protected:
    void doStart(ExecutionContext *context) override;

private:
    bool m_restored = false;
};
