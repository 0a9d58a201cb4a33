/*
 * Feeds the motion planner line by line: nextChunk() has the walk read a line, then drains the
 * moves it produced into m_blocks, which m_chunk points to. Straight moves go directly to
 * addBlock(), arcs through addArc(), which calls it for each piece. The cursors m_moves and
 * m_points belong to the walk and the interpolator and are refilled by them.
 */
#include "plannerparser.h"

#include <cmath>

namespace {

float floatNanToZero(float value) { return std::isnan(value) ? 0.0f : value; }

} // namespace

PlannerParser::PlannerParser() = default;

PlannerParser::~PlannerParser() = default;

const PlannerChunk *PlannerParser::nextChunk()
{
    m_blocks.reset();
    const bool lineRead = m_walk.parseNextLine();
    while (m_moves->next()) {
        const MotionRecord &previous = m_moves->previous();
        const MotionRecord &current = m_moves->current();
        // An arc is charged to the budget in addArc(), since its number of pieces is known only
        // after interpolation.
        if (current.arcWords())
            addArc(previous, current);
        else if (m_walk.takePieces(1))
            addBlock(current, previous.position(), current.position());
    }
    if (!lineRead)
        return nullptr;
    m_chunk.dwell = m_walk.parser().dwellTime();
    return &m_chunk;
}

void PlannerParser::addBlock(const MotionRecord &current, const float *start, const float *target)
{
    // between() zeroes the flags, so the rapid bit can be or-ed in below.
    PlannerBlock *block = new (m_blocks.take()) PlannerBlock(PlannerBlock::between(start, target));
    const GeometryLineState &state = current.state();
    if (state.isRapid())
        block->flags |= PlannerBlock::Rapid;
    block->feed = state.feed();
    block->spindleSpeed = state.spindleSpeed();
}

void PlannerParser::addArc(const MotionRecord &previous, const MotionRecord &current)
{
    m_arcs.interpolate(previous, current);
    const int pieces = m_arcs.segmentCount();
    // The pieces are charged in one go, so an arc that does not fit gives no blocks at all.
    if (pieces < 1 || !m_walk.takePieces(pieces))
        return;
    // The rotary axes turn evenly along the arc, piece by piece.
    double rotaryFrom[3];
    double rotaryTravel[3];
    for (int i = 0; i < 3; ++i) {
        rotaryFrom[i] = floatNanToZero(previous.position()[3 + i]);
        rotaryTravel[i] = floatNanToZero(current.position()[3 + i]) - rotaryFrom[i];
    }
    float start[6];
    float target[6];
    // Each piece starts at the target of the one before, so the first needs the arc's starting
    // angles here.
    for (int i = 0; i < 3; ++i)
        target[3 + i] = float(rotaryFrom[i]);
    for (int piece = 1; m_points->next(); ++piece) {
        const Vector3D &from = m_points->from();
        const Vector3D &to = m_points->to();
        for (int i = 0; i < 3; ++i) {
            start[i] = from[i];
            target[i] = to[i];
            start[3 + i] = target[3 + i];
            // Computed from the arc's start, so rounding does not add up: 0 to 90 in 3 pieces
            // gives 30, 60 and exactly 90.
            target[3 + i] = piece >= pieces
                ? float(rotaryFrom[i] + rotaryTravel[i])
                : float(rotaryFrom[i] + rotaryTravel[i] * piece / pieces);
        }
        addBlock(current, start, target);
    }
}
