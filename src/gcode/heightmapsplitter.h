#pragma once

#include "chunkstorage.h"
#include "geometrylines.h"
#include "piecebudget.h"

#include <functional>

// Cuts tool-path pieces at the grid spacing of a height map, so that each
// piece can follow the surface. The pieces of the last split are reused
// memory: they stay valid until the next split. All splits together make no
// more pieces than the budget allows.
class HeightMapSplitter
{
public:
    HeightMapSplitter(float maxStepX, float maxStepY);

    void setMaxPieces(qint64 count) { m_budget.setLimit(count); }
    const PieceBudget &budget() const { return m_budget; }
    // Asked every so many pieces of one move: a move cut into millions must
    // not hold a cancel up. A split it stops returns false.
    void setCancelCheck(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }
    bool wasCancelled() const { return m_wasCancelled; }

    // Splits the pieces first..last (inclusive) of the index; false, leaving
    // no pieces, once they would pass the budget.
    bool splitRange(const GeometryLines &lines, int first, int last);
    // False, adding nothing more, when the budget is spent.
    bool addSegment(const LineSegment &piece);
    bool subXY(const LineSegment &piece);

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
    PieceBudget m_budget;
    std::function<bool()> m_cancelled;
    bool m_wasCancelled = false;
};
