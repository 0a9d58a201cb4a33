/*
 * Connects a program's executors to its lines. Each added executor first passes through
 * initMainExecutor, which makes nextCommand the source of its lines and attaches an indexes
 * control; then the base holds it and it becomes the main one. The index methods forward to the
 * provider's current execution state, which may be shared with another provider.
 */
#include "programwithdata.h"

#include "controller/executors/stringexecutor.h"
#include "executionindexescontrol.h"
#include "gcode/programdata.h"

ProgramWithData::ProgramWithData(QObject *parent)
    : Program(parent)
    , ProgramProvider(nullptr)
{ }

ProgramWithData::~ProgramWithData() = default;

// Hides the base method, which is not virtual, so a call through a Program pointer skips this
// set-up.
void ProgramWithData::addExecutor(const QSharedPointer<ProgramExecutor> &executor)
{
    initMainExecutor(executor);
    Program::addExecutor(executor);
    // With several executors the one added last is the main one. A null executor is not added, but
    // it clears the main one.
    setMainExecutor(executor.toWeakRef());
}

void ProgramWithData::initMainExecutor(const QSharedPointer<ProgramExecutor> &executor)
{
    const QSharedPointer<StringExecutor> lines = qSharedPointerObjectCast<StringExecutor>(executor);
    // Another kind of executor gets neither lines nor an indexes control here.
    if (!lines)
        return;
    // The link keeps a running executor alive, so the program may go first:
    // then the executor simply finds no more lines.
    lines->setCommandsProvider(
        [program = QPointer<ProgramWithData>(this)]() -> std::optional<QString> {
            return program ? program->nextCommand() : std::nullopt;
        });
    new ExecutionIndexesControl(lines, executionState());
}

bool ProgramWithData::hasLoadedLines() const
{
    const auto *lines = qobject_cast<const ProgramData *>(data());
    // Also false when the data is absent or of another type.
    return lines && lines->hasLoadedLines();
}

int ProgramWithData::nextCommandIndex() const { return executionState()->nextCommandIndex(); }

int ProgramWithData::responseCommandIndex() const
{
    return executionState()->responseCommandIndex();
}

int ProgramWithData::runCommandIndex() const { return executionState()->runCommandIndex(); }

int ProgramWithData::doneCommandIndex() const { return executionState()->doneCommandIndex(); }

void ProgramWithData::resetIndexes() { executionState()->resetIndexes(); }

void ProgramWithData::setStartIndex(int n) { executionState()->setStartIndex(n); }

ProgramExecutionStateEvents *ProgramWithData::executionStateEvents()
{
    return executionState()->executionStateEvents();
}
