/*
 * Moves the execution indexes, storing each value before its signal so that a slot reads the new
 * one.
 */
#include "programexecutionstate.h"

void ProgramExecutionState::setStartIndex(int n)
{
    m_next = n;
    m_response = n;
    m_run = -1;
    // Lines before the start count as done: a start at 5 gives 4, a start at 0 gives -1.
    m_done = n - 1;
    m_finished = false;
}

void ProgramExecutionState::resetIndexes()
{
    setStartIndex(0);
    Q_EMIT m_events.executionIndexesResetted();
}

void ProgramExecutionState::setRunCommandIndex(int index)
{
    if (m_run == index)
        return;
    m_run = index;
    Q_EMIT m_events.runCommandIndexChanged(index);
}

void ProgramExecutionState::setDoneCommandIndex(int index)
{
    if (m_done == index)
        return;
    m_done = index;
    Q_EMIT m_events.doneCommandIndexChanged(index);
}
