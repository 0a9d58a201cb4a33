#pragma once

#include "programwithdata.h"

#include <QSharedPointer>

#include <functional>

// Runs the G-code text of its data through one top-level executor per run.
// The executor that knows subprogram calls and bound macros stands in the
// scripting layer above; it hands its maker in once, and until then a run
// sends the lines as they stand.
class GCodeProgram : public ProgramWithData
{
    Q_OBJECT
public:
    // A new top-level executor, not started, for a run of the program.
    using ExecutorMaker = std::function<QSharedPointer<ProgramExecutor>(GCodeProgram *program)>;

    explicit GCodeProgram(QObject *parent = nullptr);

    // For every GCodeProgram of the process; empty restores the plain
    // executor. GUI thread only.
    static void setExecutorMaker(ExecutorMaker maker);

protected:
    void createExecutors(ExecutionContext *context) override;
};
