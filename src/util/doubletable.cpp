/*
 * Keeps the cells in one vector that is released and filled afresh on every resize and on
 * assignment from another table. New cells start as NaN, the same mark the value tests look for,
 * so no separate record of set cells exists. Equality compares dimensions first and then raw
 * bytes.
 */
#include "doubletable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

DoubleTable::DoubleTable(const DoubleTable &other) { *this = other; }

DoubleTable &DoubleTable::operator=(const DoubleTable &other)
{
    if (this == &other)
        return *this;
    m_rows = other.m_rows;
    m_columns = other.m_columns;
    // Swapping with a temporary frees the old block before the next one is reserved, so two large
    // blocks are not held at once; clear() would keep the capacity.
    std::vector<double>().swap(m_cells);
    if (!other.m_cells.empty()) {
        m_cells.reserve(std::max<size_t>(other.m_cells.size(), minimumAllocation));
        m_cells = other.m_cells;
    }
    return *this;
}

DoubleTable::~DoubleTable() = default;

void DoubleTable::resize(int rows, int columns)
{
    m_rows = rows;
    m_columns = columns;
    std::vector<double>().swap(m_cells);
    const long long cellCount = static_cast<long long>(rows) * columns;
    if (cellCount < 1)
        return;
    allocate(static_cast<int>(cellCount));
}

void DoubleTable::allocate(int cellCount)
{
    m_cells.reserve(std::max(cellCount, minimumAllocation));
    m_cells.assign(cellCount, std::numeric_limits<double>::quiet_NaN());
}

bool DoubleTable::isSet(int row, int column) const { return !std::isnan(valueAt(row, column)); }

bool DoubleTable::hasValues() const
{
    return std::any_of(m_cells.begin(), m_cells.end(), [](double v) { return !std::isnan(v); });
}

bool DoubleTable::isValidIndex(int row, int column) const
{
    // The product is formed in 64 bits, so a huge row cannot wrap round into the valid range.
    const long long linear = static_cast<long long>(row) * m_columns + column;
    return linear >= 0 && linear < static_cast<long long>(m_cells.size());
}

bool DoubleTable::operator==(const DoubleTable &other) const
{
    return m_rows == other.m_rows && m_columns == other.m_columns
        && m_cells.size() == other.m_cells.size()
        && (m_cells.empty()
            || std::memcmp(m_cells.data(), other.m_cells.data(), m_cells.size() * sizeof(double))
                == 0);
}
