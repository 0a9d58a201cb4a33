#pragma once

#include "arcinterpolator.h"
#include "gcodeprogramparser.h"
#include "plannerblock.h"

class ProgramDataReader;

// Walks a program in execution order and turns each line into the blocks of
// the motion planner: one per straight move, one per piece of an arc. The
// walk's piece budget bounds the blocks of the whole program; when it is
// spent the walk stops with its error.
class PlannerParser
{
public:
    static constexpr int BlockChunkCapacity = int((16 * 1024 * 1024) / sizeof(PlannerBlock));

    PlannerParser();
    ~PlannerParser();
    PlannerParser(const PlannerParser &) = delete;
    PlannerParser &operator=(const PlannerParser &) = delete;

    void setSource(ProgramDataReader *reader) { m_walk.setSource(reader); }
    // Cut arcs as the tool path on screen is cut.
    ArcInterpolator &arcInterpolator() { return m_arcs; }
    // The arc settings of the view, handed to the interpolator.
    void setArcSegment(double value) { m_arcs.setSegmentValue(value); }
    void setArcDegreeMode(bool on) { m_arcs.setDegreeMode(on); }
    void setAxisSigns(float sx, float sy, float sz) { m_arcs.setAxisSigns(sx, sy, sz); }
    GcodeProgramParser &programParser() { return m_walk; }

    // The next line's blocks and dwell, valid until the next call; null at
    // the end of the program.
    const PlannerChunk *nextChunk();

private:
    void addBlock(const MotionRecord &current, const float *start, const float *target);
    void addArc(const MotionRecord &previous, const MotionRecord &current);

    GcodeProgramParser m_walk;
    GcodeParser::MoveCursor *m_moves = &m_walk.parser().moves();
    ArcInterpolator m_arcs;
    PointPairCursor *m_points = &m_arcs.points();
    chunk_storage<PlannerBlock> m_blocks { BlockChunkCapacity };
    PlannerChunk m_chunk { &m_blocks, 0 };
};
