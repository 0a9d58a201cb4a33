#pragma once

#include <QObject>

// The signals of one program's execution indexes.
class ProgramExecutionStateEvents : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void runCommandIndexChanged(int index);
    void doneCommandIndexChanged(int index);
    void executionIndexesResetted();
};

// How far a program has come: the line handed out next, the line last
// answered, the line the machine executes and the last line known done.
class IProgramExecutionState
{
public:
    virtual ~IProgramExecutionState() = default;

    virtual int nextCommandIndex() const = 0;
    virtual int responseCommandIndex() const = 0;
    virtual int runCommandIndex() const = 0;
    virtual int doneCommandIndex() const = 0;
    // Prepares a run that starts at line n; announces nothing.
    virtual void setStartIndex(int n) = 0;
    virtual void resetIndexes() = 0;
    virtual ProgramExecutionStateEvents *executionStateEvents() = 0;
};

// The execution indexes of one program. They outlive its runs; GUI thread
// only, and every setter signals synchronously on a real change.
class ProgramExecutionState : public IProgramExecutionState
{
public:
    ProgramExecutionState() = default;

    int nextCommandIndex() const override { return m_next; }
    int responseCommandIndex() const override { return m_response; }
    int runCommandIndex() const override { return m_run; }
    int doneCommandIndex() const override { return m_done; }
    void setStartIndex(int n) override;
    void resetIndexes() override;
    ProgramExecutionStateEvents *executionStateEvents() override { return &m_events; }

    void advanceNextCommandIndex() { ++m_next; }
    void setNextCommandIndex(int index) { m_next = index; }
    void setResponseCommandIndex(int index) { m_response = index; }
    void setRunCommandIndex(int index);
    void setDoneCommandIndex(int index);
    void setFinished(bool finished) { m_finished = finished; }
    bool isFinished() const { return m_finished; }

private:
    int m_next = 0;
    int m_response = 0;
    int m_run = -1;
    int m_done = -1;
    bool m_finished = false;
    ProgramExecutionStateEvents m_events;
};
