#pragma once

// The job time the estimate plans for a program's lines, in minutes, as the
// estimate's own planner walks them.
#include "gcode/motionplanner.h"
#include "gcode/plannerparser.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"

namespace support {

inline double plannedMinutes(const ProgramData *data)
{
    ProgramDataReader reader(data, nullptr);
    PlannerParser planner;
    planner.setSource(&reader);
    MotionPlanner calculator;
    while (const PlannerChunk *chunk = planner.nextChunk())
        calculator.addChunk(*chunk);
    return calculator.finish();
}

} // namespace support
