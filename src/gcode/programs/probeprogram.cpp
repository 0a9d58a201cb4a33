/*
 * Stores the unit converter by move and leaves the check for an empty one to whoever calls it.
 */
#include "probeprogram.h"

#include <utility>

ProbeProgram::ProbeProgram(QObject *parent)
    : ProgramWithData(parent)
{ }

ProbeProgram::~ProbeProgram() = default;

void ProbeProgram::setUnitConverter(UnitConverter converter)
{
    m_unitConverter = std::move(converter);
}
