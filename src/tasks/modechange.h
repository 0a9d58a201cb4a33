#pragma once

#include "tasks/taskprogrambase.h"
#include "util/compositeexecutable.h"

#include <QObject>
#include <QStringList>

// Inside a task-list run: puts the controller into the task's tool mode (or
// activates the task's executive node), raises a laser to the task's height
// and, when the task asks for it, changes the tool. Rebuilt at each start.
class ModeChange : public QObject, public CompositeExecutable, public TaskProgramBase
{
    Q_OBJECT
public:
    explicit ModeChange(ProgramTask *task);
    ~ModeChange() override;

    // The mode step, followed by the slot that sends its laser height.
    void createModeChange();
    void createToolChange();
    void applyMode();
    QStringList laserHeightCommands() const;

protected:
    void doStart(ExecutionContext *context) override;
};

// The task's tool change: automatic by its tool-change and tool-measure
// macros, or manual at the tool-change position with the operator's
// confirmation.
class ToolChange : public QObject, public CompositeExecutable, public TaskProgramBase
{
    Q_OBJECT
public:
    explicit ToolChange(ProgramTask *task);
    ~ToolChange() override;

protected:
    void doStart(ExecutionContext *context) override;

private:
    void createAutomatic(ExecutionContext *context);
    void createManual();
};
