#pragma once

#include "program.h"
#include "programexecutionstate.h"
#include "programprovider.h"

// A program over program data: its main executor takes the data's lines from
// the provider, and an indexes control moves the execution indexes as they
// run.
class ProgramWithData : public Program, public ProgramProvider, public IProgramExecutionState
{
    Q_OBJECT
public:
    explicit ProgramWithData(QObject *parent = nullptr);
    ~ProgramWithData() override;

    // Makes the executor the main one: its lines come from this program.
    void addExecutor(const QSharedPointer<ProgramExecutor> &executor);
    bool hasLoadedLines() const;

    int nextCommandIndex() const override;
    int responseCommandIndex() const override;
    int runCommandIndex() const override;
    int doneCommandIndex() const override;
    void resetIndexes() override;
    void setStartIndex(int n) override;
    ProgramExecutionStateEvents *executionStateEvents() override;

protected:
    void initMainExecutor(const QSharedPointer<ProgramExecutor> &executor) override;
};
