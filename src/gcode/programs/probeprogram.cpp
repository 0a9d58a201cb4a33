#include "probeprogram.h"

ProbeProgram::ProbeProgram(QObject *parent)
    : ProgramWithData(parent)
{ }
