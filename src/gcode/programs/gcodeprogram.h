#pragma once

#include "programwithdata.h"

// Runs the G-code text of its data through one main executor per run.
class GCodeProgram : public ProgramWithData
{
    Q_OBJECT
public:
    explicit GCodeProgram(QObject *parent = nullptr);

protected:
    void createExecutors(ExecutionContext *context) override;
};
