#pragma once

#include "programwithdata.h"

// The height-map probing program as the holder of the active program knows
// it. The height map, its probing text and the executor of a run belong to
// the machine model above this layer: HeightMapProbeProgram derives from this
// class, and whoever creates the holder hands one in. A bare probe program
// has no lines and runs nothing.
class ProbeProgram : public ProgramWithData
{
    Q_OBJECT
public:
    explicit ProbeProgram(QObject *parent = nullptr);
};
