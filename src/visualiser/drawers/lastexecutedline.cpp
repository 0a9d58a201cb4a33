/*
 * Keeps the index of the last tool-path line finished in the current run by listening to the
 * program's main executor. The constructor and each change of executor lead to
 * onMainExecutorChanged(), which waits for the start signal and also tries to join a run in
 * progress. onExecutionStarted() then feeds line numbers to setProgramLine().
 */
#include "lastexecutedline.h"

#include "controller/executors/programexecutor.h"
#include "gcode/aprogramdata.h"
#include "gcode/gcodemodel.h"
#include "gcode/programs/programwithdata.h"
#include "tasks/visualizerprogramdata.h"
#include "util/objectstracker.h"

LastExecutedLine::LastExecutedLine(ProgramWithData *program)
    : m_program(program)
{
    if (AProgramData *data = program->data())
        m_visualData
            = data->findChild<VisualizerProgramData *>(QString(), Qt::FindDirectChildrenOnly);
    connect(program, &Program::mainExecutorChanged, this, &LastExecutedLine::onMainExecutorChanged);
    onMainExecutorChanged();
}

int LastExecutedLine::setProgramLine(int line)
{
    const GCodeModel *model = m_visualData ? m_visualData->model() : nullptr;
    const int geometryLine = model ? model->lastGeometryIndexOfLine(line) : -1;
    if (geometryLine >= 0)
        m_geometryIndex = geometryLine;
    return geometryLine;
}

void LastExecutedLine::onMainExecutorChanged()
{
    const QSharedPointer<ProgramExecutor> executor
        = m_program ? m_program->mainExecutor().toStrongRef() : nullptr;
    if (!executor)
        return;
    // Should the same executor be announced again, one start would call onExecutionStarted() twice
    // if the old connection were not dropped first.
    disconnect(executor.data(), nullptr, this, nullptr);
    disconnect(executor->signals(), nullptr, this, nullptr);
    connect(executor->signals(), &ExecutableSignals::started, this,
        &LastExecutedLine::onExecutionStarted);
    onExecutionStarted();
}

void LastExecutedLine::onExecutionStarted()
{
    const QSharedPointer<ProgramExecutor> executor
        = m_program ? m_program->mainExecutor().toStrongRef() : nullptr;
    if (!executor || !executor->isRunning())
        return;
    // Ends with this object or the executor, whichever goes first.
    auto *tracker = new ObjectsTracker({ this, executor.data() });
    // The reported command is still being run, so the line before it counts as finished: a report
    // of 8 passes 7.
    connect(m_program->executionStateEvents(), &ProgramExecutionStateEvents::runCommandIndexChanged,
        tracker, [this](int line) { setProgramLine(line - 1); });
    // Reset first, since setProgramLine() keeps the old value when it finds no tool path, which
    // would carry over the previous run's index.
    m_geometryIndex = -1;
    setProgramLine(m_program->nextCommandIndex() - 1);
}
