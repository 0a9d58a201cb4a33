#pragma once

#include <QObject>
#include <QSharedPointer>

class ProgramExecutionState;
class StringExecutor;

// Moves a program's execution indexes during one run of its main executor: it
// tags the executor's commands with their lines ("program_meta") and counts a
// line done once a later line runs on the machine, or the run ends normally.
// A controller that reports no running line has a line done once it answered
// it and its planner has drained past it: more moves answered after it than
// the planner holds, or a report of rest with nothing on its way.
// A child of the executor, so it lives exactly as long as that.
class ExecutionIndexesControl : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxCandidates = 255;

    ExecutionIndexesControl(
        const QSharedPointer<StringExecutor> &executor, ProgramExecutionState *state);
    ~ExecutionIndexesControl() override;

private:
    class Impl;
    Impl *d;
};
