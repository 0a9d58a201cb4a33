#pragma once

#include "programwithdata.h"

// The height-map probing program. The holder of the active program owns one;
// its probing lines and executor come with the height-map probing.
class ProbeProgram : public ProgramWithData
{
    Q_OBJECT
public:
    explicit ProbeProgram(QObject *parent = nullptr);
};
