#pragma once

#include "chunkstorage.h"
#include "geometrylines.h"

// Cuts tool-path pieces at the grid spacing of a height map, so that each
// piece can follow the surface. The pieces of the last split are reused
// memory: they stay valid until the next split.
class HeightMapSplitter
{
public:
    HeightMapSplitter(float maxStepX, float maxStepY);

    // Splits the pieces first..last (inclusive) of the index.
    void splitRange(const sequential_storage<LineSegment *> &index, int first, int last);
    void addSegment(const LineSegment &piece);
    void subXY(const LineSegment &piece);

    const chunk_storage<LineSegment> &pieces() const { return m_pieces; }
    const LineSegment *last() const { return m_last; }

private:
    LineSegment *copyOf(const LineSegment &piece)
    {
        m_last = new (m_pieces.take()) LineSegment(piece);
        return m_last;
    }

    chunk_storage<LineSegment> m_pieces { 17476 };
    LineSegment *m_last = nullptr;
    float m_maxStepX;
    float m_maxStepY;
};
