#pragma once

// The job-time estimate of a program as the benchmarks run it: the walk, arcs
// cut into pieces, and the motion planner with its default settings (a window
// of 0 keeps the planner's default look-ahead).
#include "gcode/motionplanner.h"
#include "gcode/plannerparser.h"
#include "gcode/programdatareader.h"

struct JobTimeEstimate
{
    double minutes;
    qint64 blocks; // planned
    int window; // the planner's look-ahead in blocks
};

inline JobTimeEstimate estimateJobTime(ProgramDataReader &reader, int window = 0)
{
    PlannerParser parser;
    parser.setSource(&reader);
    MotionPlanner planner;
    planner.setBlockCount(window);
    qint64 blocks = 0;
    while (const PlannerChunk *chunk = parser.nextChunk()) {
        blocks += chunk->blocks->allocated();
        planner.addChunk(*chunk);
    }
    return { planner.finish(), blocks, planner.blockCount() };
}
