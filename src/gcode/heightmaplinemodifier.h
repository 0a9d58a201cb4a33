#pragma once

#include "heightmapsplitter.h"

#include <QRectF>
#include <QString>

#include <memory>

class DoubleTable;
class HeightMapInterpolator;

// Lays the tool path on a probed surface: cuts the pieces of a range of
// program geometry at the grid spacing and raises every point by the surface
// height there, keeping consecutive ranges joined.
class HeightMapLineModifier
{
public:
    // The steps are the grid spacing along X and Y. The grid must outlive
    // the modifier and keep its size.
    HeightMapLineModifier(
        const QRectF &area, float maxStepX, float maxStepY, const DoubleTable *grid);
    ~HeightMapLineModifier();
    HeightMapLineModifier(const HeightMapLineModifier &) = delete;
    HeightMapLineModifier &operator=(const HeightMapLineModifier &) = delete;

    // The pieces the correction of the whole program may make.
    void setMaxPieces(qint64 count) { m_splitter.setMaxPieces(count); }
    void setCancelCheck(std::function<bool()> cancelled)
    {
        m_splitter.setCancelCheck(std::move(cancelled));
    }

    // Splits and raises the pieces first..last (inclusive) of the index, the
    // tool path of program line programLine (from 0); the result is the
    // splitter's pieces, valid until the next call. False, with no pieces,
    // once the program's pieces are spent (the error set) or when cancelled.
    bool modifyRange(const GeometryLines &lines, int first, int last, int programLine);

    // Why the correction stopped, empty while it has not.
    const QString &error() const { return m_error; }
    const HeightMapSplitter &splitter() const { return m_splitter; }
    const HeightMapInterpolator &interpolator() const { return *m_interpolator; }

private:
    Vector3D raised(const Vector3D &point) const;

    HeightMapSplitter m_splitter;
    LineSegment m_previousPiece { Vector3D(0, 0, 0), Vector3D(0, 0, 0) };
    int m_lastLineIndex = -1;
    std::unique_ptr<HeightMapInterpolator> m_interpolator;
    QString m_error;
};
