#pragma once

#include <vector>

// A rows x columns table of doubles stored row by row, a quiet NaN marking a
// cell without value. Height maps and the height correction of programs are
// built on it.
//
// The cell accessors do not check their arguments: callers test with
// isValidIndex or know the dimensions. Storage is never smaller than
// minimumAllocation doubles, so tables that change size as a height map is
// probed do not reallocate.
class DoubleTable
{
public:
    static constexpr int minimumAllocation = 0x200000;

    DoubleTable() = default;
    DoubleTable(const DoubleTable &other);
    DoubleTable &operator=(const DoubleTable &other);
    virtual ~DoubleTable();

    // Discards every value, even when the dimensions stay; every cell of a
    // non-empty result is NaN.
    void resize(int rows, int columns);

    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }
    bool hasSize(int rows, int columns) const { return m_rows == rows && m_columns == columns; }

    double value(int row, int column) { return m_cells[index(row, column)]; }
    double valueAt(int row, int column) const { return m_cells[index(row, column)]; }
    double &ref(int row, int column) { return m_cells[index(row, column)]; }
    void setValue(int row, int column, double value) { m_cells[index(row, column)] = value; }

    bool isSet(int row, int column) const;
    bool hasValues() const;

    // Checks only the linear index: a column past the end of a row that is
    // not the last one names a cell of the next row.
    bool isValidIndex(int row, int column) const;

    // Dimensions and every cell bit for bit (NaN equals NaN, 0.0 differs from -0.0).
    bool operator==(const DoubleTable &other) const;
    bool operator!=(const DoubleTable &other) const { return !(*this == other); }

private:
    int index(int row, int column) const { return row * m_columns + column; }
    void allocate(int cellCount);

    int m_rows = 0;
    int m_columns = 0;
    std::vector<double> m_cells;
};
