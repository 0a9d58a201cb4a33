/*
 * Cuts a range of tool path pieces at the grid spacing and adds the surface height to their
 * points. The splitter makes the pieces and this code raises them in place, remembering where the
 * previous range ended so that consecutive ranges meet exactly.
 */
#include "heightmaplinemodifier.h"

#include "heightmapinterpolator.h"

#include <QDebug>

#include <algorithm>

HeightMapLineModifier::HeightMapLineModifier(
    const QRectF &area, float maxStepX, float maxStepY, const DoubleTable *grid)
    : m_splitter(maxStepX, maxStepY)
    , m_interpolator(std::make_unique<HeightMapInterpolator>(area, grid))
{ }

HeightMapLineModifier::~HeightMapLineModifier() = default;

Vector3D HeightMapLineModifier::raised(const Vector3D &point) const
{
    return Vector3D(
        point[0], point[1], float(double(point[2]) + m_interpolator->heightAt(point[0], point[1])));
}

bool HeightMapLineModifier::modifyRange(
    const GeometryLines &lines, int first, int last, int programLine)
{
    first = std::max(first, 0);
    last = std::min(last, lines.count() - 1);
    // The split reuses the memory of the last piece: keep a copy.
    const bool joined = m_splitter.last() && first == m_lastLineIndex + 1;
    if (joined)
        m_previousPiece = *m_splitter.last();

    if (!m_splitter.splitRange(lines, first, last)) {
        // Only the first failure is recorded, and a cancelled run leaves no error. The program
        // line counts from 0 and is reported from 1.
        if (m_error.isEmpty() && !m_splitter.wasCancelled()) {
            m_error = m_splitter.budget().errorAt(programLine + 1);
            qWarning().noquote() << "[heightmap]" << m_error;
        }
        return false;
    }

    const LineSegment *previous = joined ? &m_previousPiece : nullptr;
    const auto &pieces = m_splitter.pieces();
    for (auto chunk = pieces.firstChunk(); chunk; chunk = chunk->next) {
        for (int i = 0; i < chunk->used(); ++i) {
            LineSegment &piece = chunk->records[i];
            // The previous end is already raised, so it is taken as it is; raising it again would
            // add the height twice. Only a piece with no predecessor has its own start raised.
            piece.setStart(previous ? previous->end() : raised(piece.start()));
            piece.setEnd(raised(piece.end()));
            previous = &piece;
        }
    }
    m_lastLineIndex = last;
    return true;
}
