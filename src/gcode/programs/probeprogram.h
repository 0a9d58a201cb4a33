#pragma once

#include "programwithdata.h"

#include <functional>

// The height-map probing program as the holder of the active program knows
// it. The height map, its probing text and the executor of a run belong to
// the machine model above this layer: HeightMapProbeProgram derives from this
// class, and whoever creates the holder hands one in. A bare probe program
// has no lines and runs nothing.
class ProbeProgram : public ProgramWithData
{
    Q_OBJECT
public:
    // From a value in the units the operator works in to millimetres.
    using UnitConverter = std::function<double(double)>;

    explicit ProbeProgram(QObject *parent = nullptr);
    ~ProbeProgram() override;

    // The interface sets it; an empty converter means millimetres already.
    void setUnitConverter(UnitConverter converter);
    const UnitConverter &unitConverter() const { return m_unitConverter; }

private:
    UnitConverter m_unitConverter;
};
