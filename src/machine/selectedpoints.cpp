/*
 * Keeps the points as a packed bitmap, row after row, and edits it point by point, by rectangle or
 * by merging a whole set. A table selection passes through rangesFromSelection, which flips table
 * rows into grid rows, then through applyRanges, which clips and sets bits, and ends in
 * itemsChanged. Clearing, resizing and merging end in changed instead. The buffer's length follows
 * from m_rows and m_columns, so a new object has no bits until resize gives it a size.
 */
#include "selectedpoints.h"

#include <QItemSelection>

#include <algorithm>

namespace {

// Grids up to the editor's 1000 x 1000 points change size without reallocating.
constexpr size_t minimumAllocation = 409600;

} // namespace

SelectedPoints::SelectedPoints(QObject *parent)
    : QObject(parent)
{
    // Queued connections can only carry the arguments of itemsChanged when their type is
    // registered at run time.
    qRegisterMetaType<SelectedPoints::TRanges>();
}

SelectedPoints::~SelectedPoints() = default;

bool SelectedPoints::contains(int row, int column) const
{
    // With 10 columns, row 2 and column 3 give index 23: byte 2, bit 7.
    const int index = row * m_columns + column;
    return (m_bits[index / 8] >> (index % 8)) & 1;
}

void SelectedPoints::set(int row, int column, bool on)
{
    const int index = row * m_columns + column;
    const auto mask = static_cast<unsigned char>(1u << (index % 8));
    if (on)
        m_bits[index / 8] |= mask;
    else
        m_bits[index / 8] &= static_cast<unsigned char>(~mask);
}

void SelectedPoints::clear()
{
    std::vector<unsigned char>().swap(m_bits);
    const long long points = static_cast<long long>(m_rows) * m_columns;
    if (points > 0) {
        // Rounds up, so 10 points take 2 bytes. The spare bits of the last byte stay 0, which
        // operator== relies on when it compares whole bytes.
        const auto bytes = static_cast<size_t>((points + 7) / 8);
        m_bits.reserve(std::max(bytes, minimumAllocation));
        m_bits.assign(bytes, 0);
    }
    Q_EMIT changed();
}

void SelectedPoints::resize(int rows, int columns)
{
    m_rows = std::max(rows, 0);
    m_columns = std::max(columns, 0);
    clear();
}

void SelectedPoints::merge(const SelectedPoints &other, bool on)
{
    // Equal byte counts would not do: 2 x 6 and 3 x 4 both fill 2 bytes, but the same bit means
    // another point.
    if (m_rows != other.m_rows || m_columns != other.m_columns)
        return;
    for (size_t i = 0; i < m_bits.size(); ++i) {
        if (on)
            m_bits[i] |= other.m_bits[i];
        else
            m_bits[i] &= static_cast<unsigned char>(~other.m_bits[i]);
    }
    Q_EMIT changed();
}

void SelectedPoints::applyRanges(const TRanges &ranges, bool on)
{
    for (const QRect &range : ranges) {
        // Clipping keeps set() within its precondition. With 10 columns, a range over columns 8 to
        // 12 touches 8 and 9; one wholly outside leaves first above last, and the loops do not
        // run.
        const int firstColumn = std::max(range.left(), 0);
        const int lastColumn = std::min(range.right(), m_columns - 1);
        const int firstRow = std::max(range.top(), 0);
        const int lastRow = std::min(range.bottom(), m_rows - 1);
        for (int column = firstColumn; column <= lastColumn; ++column) {
            for (int row = firstRow; row <= lastRow; ++row)
                set(row, column, on);
        }
    }
}

SelectedPoints::TRanges SelectedPoints::rangesFromSelection(const QItemSelection &selection) const
{
    TRanges ranges;
    for (const QItemSelectionRange &range : selection) {
        const QModelIndex topLeft = range.topLeft();
        const QModelIndex bottomRight = range.bottomRight();
        if (range.isEmpty() || !topLeft.isValid() || !bottomRight.isValid()
            || topLeft.parent() != bottomRight.parent() || bottomRight.row() < topLeft.row()
            || bottomRight.column() < topLeft.column())
            continue;
        // The lower table row gives the top of the rectangle, so top stays at or above bottom:
        // with 5 rows, table rows 0 to 1 become grid rows 3 to 4.
        ranges.append(QRect(QPoint(topLeft.column(), m_rows - 1 - bottomRight.row()),
            QPoint(bottomRight.column(), m_rows - 1 - topLeft.row())));
    }
    return ranges;
}

void SelectedPoints::applySelection(
    const QItemSelection &selected, const QItemSelection &deselected)
{
    const TRanges selectedRanges = rangesFromSelection(selected);
    const TRanges deselectedRanges = rangesFromSelection(deselected);
    // Deselection comes last, so a point in both selections ends up removed.
    applyRanges(selectedRanges, true);
    applyRanges(deselectedRanges, false);
    Q_EMIT itemsChanged(selectedRanges, deselectedRanges);
}

bool SelectedPoints::operator==(const SelectedPoints &other) const
{
    return m_rows == other.m_rows && m_columns == other.m_columns && m_bits == other.m_bits;
}

void SelectedPoints::swapPoints(SelectedPoints &other)
{
    std::swap(m_rows, other.m_rows);
    std::swap(m_columns, other.m_columns);
    m_bits.swap(other.m_bits);
}
