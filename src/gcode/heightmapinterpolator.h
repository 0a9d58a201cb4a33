#pragma once

#include <QRectF>

class DoubleTable;

// The surface of a probed height map between its grid points: bicubic
// (Catmull-Rom) over the grid, a missing value counting as height 0. Rows of
// the grid run along Y, columns along X, over the given area.
class HeightMapInterpolator
{
public:
    // The grid must outlive the interpolator and keep its size.
    HeightMapInterpolator(const QRectF &area, const DoubleTable *grid);

    // A grid of fewer than two points along an axis, or of no extent, has
    // no surface: every point takes the value of its first cell.
    bool isValid() const { return m_valid; }
    double heightAt(double x, double y) const;

private:
    double valueAt(int row, int column) const;
    double rowHeight(int row, int ix, double fx) const;

    QRectF m_area;
    const DoubleTable *m_grid;
    int m_columns;
    int m_rows;
    double m_stepX;
    double m_stepY;
    bool m_valid;
};
