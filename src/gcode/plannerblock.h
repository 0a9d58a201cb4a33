#pragma once

#include "chunkstorage.h"

#include <QtGlobal>

// One move as the motion planner sees it: where it starts and ends on all six
// axes, what was programmed, and what the planner works out from that.
struct PlannerBlock
{
    enum Flag : quint8 { Rapid = 1 };

    // Every field but the two points zero.
    static PlannerBlock between(const float *start, const float *target)
    {
        PlannerBlock block {};
        for (int i = 0; i < 6; ++i) {
            block.start[i] = start[i];
            block.target[i] = target[i];
        }
        return block;
    }

    bool isRapid() const { return flags & Rapid; }

    float start[6]; // X Y Z A B C
    float target[6];
    double feed; // mm/min
    double spindleSpeed;
    quint8 flags;
    float delta[6]; // target minus start, both on whole motor steps
    float unit[6];
    float length;
    float acceleration; // mm/min²
    float nominalSpeed; // mm/min
    float maxJunctionSpeed; // into the next block, mm/min
};

static_assert(sizeof(PlannerBlock) == 136);

// The blocks of one program line and its dwell. The blocks are the parser's
// reused memory: valid until its next chunk.
struct PlannerChunk
{
    const chunk_storage<PlannerBlock> *blocks = nullptr;
    double dwell = 0; // seconds
};
