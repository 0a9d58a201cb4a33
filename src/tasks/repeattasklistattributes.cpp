/*
 * Lays out the cells of a repeat grid and the order in which the passes visit them, and turns that
 * order into text and back. The layout is computed from the sizes, pitch and origin held at the
 * moment setStrategy runs, so these must be set before it. An order read from text must be set
 * after it, because setStrategy replaces the order.
 */
#include "tasks/repeattasklistattributes.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>

namespace {

// A grid dimension read from a file may be anything; a bad one gives no cells.
int cellCount(int size) { return size > 0 ? size : 0; }

} // namespace

void RepeatTaskListAttributes::setStrategy(int strategy)
{
    m_strategy = strategy;
    const int columns = cellCount(m_gridSizeX);
    const int rows = cellCount(m_gridSizeY);
    // Multiplied in 64 bits, since two large dimensions from a file would overflow an int.
    const qint64 cells = qint64(columns) * rows;
    m_gridPositions.clear();
    m_gridOrder.clear();
    // A grid larger than anyone could cut is not laid out at all.
    if (cells > (1 << 20))
        return;
    m_gridPositions.reserve(int(cells));
    // With 3 columns cell 4 lies in column 1 and row 1. Columns cannot be zero here, as there
    // would be no cells.
    for (int n = 0; n < cells; ++n)
        m_gridPositions << QPointF(m_gridOriginXMpos + (n % columns) * m_cellSizeX,
            m_gridOriginYMpos + (n / columns) * m_cellSizeY);

    switch (strategy) {
    case RowByRow:
        // Odd rows run backwards to save the long way back: 3 columns by 2 rows give 0,1,2,5,4,3.
        for (int row = 0; row < rows; ++row)
            for (int i = 0; i < columns; ++i)
                m_gridOrder << row * columns + (row % 2 ? columns - 1 - i : i);
        break;
    case ColumnByColumn:
        // The same turn by columns: 3 columns by 2 rows give 0,3,4,1,2,5.
        for (int column = 0; column < columns; ++column)
            for (int i = 0; i < rows; ++i)
                m_gridOrder << (column % 2 ? rows - 1 - i : i) * columns + column;
        break;
    default:
        for (int n = 0; n < cells; ++n)
            m_gridOrder << n;
        std::shuffle(m_gridOrder.begin(), m_gridOrder.end(), *QRandomGenerator::global());
        break;
    }
}

QString RepeatTaskListAttributes::gridOrderText() const
{
    QStringList parts;
    parts.reserve(m_gridOrder.size());
    for (const int cell : m_gridOrder)
        parts << QString::number(cell);
    return parts.join(QLatin1Char(','));
}

void RepeatTaskListAttributes::setGridOrderText(const QString &text)
{
    QList<int> order;
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString &part : parts)
        order << part.toInt();
    m_gridOrder = order;
}
