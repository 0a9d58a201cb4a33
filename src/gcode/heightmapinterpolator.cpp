/*
 * Computes the surface height at a point by interpolating along X in four neighbouring grid rows,
 * then along Y through the four results. Coordinates become fractional grid positions held within
 * the map, and neighbours beyond the border repeat the edge value, so border cells need no special
 * case.
 */
#include "heightmapinterpolator.h"

#include "util/doubletable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The curve runs from p1 at t = 0 to p2 at t = 1, while p0 and p3 only shape its slopes: 0, 0, 1,
// 0 at t = 0.5 gives 0.5625.
double catmullRom(double p0, double p1, double p2, double p3, double t)
{
    return p1
        + 0.5 * t
        * ((p2 - p0) + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
}

// The grid position of a coordinate, held within the grid: beside the map the
// surface keeps its edge value instead of jumping to an extrapolation.
double cellPosition(double offset, double step, int count)
{
    double t = offset / step;
    if (t >= count - 1)
        t = (count - 1) - std::numeric_limits<double>::epsilon();
    return t > 0 ? t : 0;
}

} // namespace

// A null grid counts as zero rows and columns, which makes heightAt() return 0. The steps are
// computed from m_columns and m_rows, so these must stay declared before them.
HeightMapInterpolator::HeightMapInterpolator(const QRectF &area, const DoubleTable *grid)
    : m_area(area)
    , m_grid(grid)
    , m_columns(grid ? grid->columnCount() : 0)
    , m_rows(grid ? grid->rowCount() : 0)
    , m_stepX(m_columns >= 2 ? area.width() / (m_columns - 1) : 0)
    , m_stepY(m_rows >= 2 ? area.height() / (m_rows - 1) : 0)
    , m_valid(m_columns >= 2 && m_rows >= 2 && m_stepX > 0 && m_stepY > 0)
{ }

double HeightMapInterpolator::valueAt(int row, int column) const
{
    const double value
        = m_grid->valueAt(std::clamp(row, 0, m_rows - 1), std::clamp(column, 0, m_columns - 1));
    return std::isnan(value) ? 0 : value;
}

double HeightMapInterpolator::rowHeight(int row, int ix, double fx) const
{
    return catmullRom(
        valueAt(row, ix - 1), valueAt(row, ix), valueAt(row, ix + 1), valueAt(row, ix + 2), fx);
}

double HeightMapInterpolator::heightAt(double x, double y) const
{
    if (m_columns < 1 || m_rows < 1 || std::isnan(x) || std::isnan(y))
        return 0;
    if (!m_valid)
        return valueAt(0, 0);

    const double tx = cellPosition(x - m_area.x(), m_stepX, m_columns);
    const double ty = cellPosition(y - m_area.y(), m_stepY, m_rows);
    const int ix = int(tx);
    const int iy = int(ty);
    const double fx = tx - ix;
    const double fy = ty - iy;
    return catmullRom(rowHeight(iy - 1, ix, fx), rowHeight(iy, ix, fx), rowHeight(iy + 1, ix, fx),
        rowHeight(iy + 2, ix, fx), fy);
}
