/*
 * Lays out the grid over which a task list repeats and finds the cell for each pass. A rebuild
 * computes the cell positions first and then a visiting order of indexes into them; cellOffset
 * joins the two by pass number. The settings, both lists and the pass counter share one storage,
 * whose change event is passed on as this object's signal.
 */
#include "settings/records/repeattasklistattributes.h"

#include <QDebug>
#include <QRandomGenerator64>
#include <QStringList>

#include <algorithm>

namespace {

// A grid larger than anyone could cut is not laid out: its lists would take
// gigabytes.
constexpr qint64 maxCells = qint64(1) << 20;

// A size read from a file may be anything; one below 1 gives no cells.
qint64 cellsAlong(int size) { return size > 0 ? size : 0; }

} // namespace

RepeatTaskListAttributes::RepeatTaskListAttributes(QObject *parent)
    : QObject(parent)
{
    connect(m_storage.events(), &AttrEvents::changed, this, &RepeatTaskListAttributes::changed);
}

RepeatTaskListAttributes::~RepeatTaskListAttributes() = default;

void RepeatTaskListAttributes::setStrategy(int strategy)
{
    // Stored before the rebuild, because rebuildOrder reads the strategy back from the attribute.
    m_strategy.setValue(strategy);
    rebuildGrid();
}

void RepeatTaskListAttributes::rebuildGrid()
{
    // Multiplied in 64 bits, since 100000 by 100000 cells would overflow an int. Without
    // cellsAlong, two negative sizes would give a positive count.
    const qint64 cells = cellsAlong(gridSizeX()) * cellsAlong(gridSizeY());
    if (cells > maxCells) {
        qWarning().noquote() << "[tasklist] a grid of" << cells << "cells is too large to lay out";
        // Both lists are emptied, so that cellOffset returns its fallback for every pass instead
        // of positions from an earlier grid.
        m_cellOffsets.setValue({});
        m_gcodeProgramCloneGridOrder.setValue({});
        return;
    }
    rebuildCellOffsets();
    rebuildOrder();
}

void RepeatTaskListAttributes::rebuildCellOffsets()
{
    QVector<QPointF> offsets;
    const int columns = gridSizeX();
    const int rows = gridSizeY();
    if (columns >= 1 && rows >= 1) {
        // The int product cannot overflow here, because rebuildGrid has already limited it to
        // 1048576.
        offsets.reserve(columns * rows);
        for (int row = 0; row < rows; ++row) {
            // With a cell size of 100 and an origin of 5, column 2 lies at X 205. The row-by-row
            // sequence must match the index row * columns + column used by rebuildOrder.
            for (int column = 0; column < columns; ++column)
                offsets << QPointF(column * cellSizeX() + gridOriginXMpos(),
                    row * cellSizeY() + gridOriginYMpos());
        }
    }
    m_cellOffsets.setValue(offsets);
}

void RepeatTaskListAttributes::rebuildOrder()
{
    const int columns = int(cellsAlong(gridSizeX()));
    const int rows = int(cellsAlong(gridSizeY()));
    QList<int> order;
    order.reserve(columns * rows);
    switch (strategy()) {
    case Random:
        for (int cell = 0; cell < columns * rows; ++cell)
            order << cell;
        std::shuffle(order.begin(), order.end(), *QRandomGenerator64::global());
        break;
    case HorizontalSerpentine:
        // Odd rows run backwards, so each row starts in the column where the last one ended: 3
        // columns by 2 rows give 0,1,2,5,4,3.
        for (int row = 0; row < rows; ++row) {
            for (int i = 0; i < columns; ++i)
                order << row * columns + (row % 2 ? columns - 1 - i : i);
        }
        break;
    case VerticalSerpentine:
        // The same turn by columns: 3 columns by 2 rows give 0,3,4,1,2,5.
        for (int column = 0; column < columns; ++column) {
            for (int i = 0; i < rows; ++i)
                order << column + columns * (column % 2 ? rows - 1 - i : i);
        }
        break;
    default:
        // An unknown strategy keeps the order it has.
        return;
    }
    m_gcodeProgramCloneGridOrder.setValue(order);
}

QString RepeatTaskListAttributes::gcodeProgramCloneGridOrder() const
{
    QStringList parts;
    parts.reserve(gridOrder().size());
    for (const int cell : gridOrder())
        parts << QString::number(cell);
    return parts.join(QLatin1Char(','));
}

void RepeatTaskListAttributes::setGcodeProgramCloneGridOrder(const QString &text)
{
    // The numbers are stored without a check against the grid; cellOffset checks them on lookup.
    QList<int> order;
    const QStringList parts = text.split(QLatin1Char(','));
    order.reserve(parts.size());
    for (const QString &part : parts)
        order << part.toInt();
    m_gcodeProgramCloneGridOrder.setValue(order);
}

QPointF RepeatTaskListAttributes::cellOffset(int pass, const QPointF &fallback) const
{
    if (pass < 0 || pass >= gridOrder().size())
        return fallback;
    // The order can come from a text and need not fit the present grid, so the cell index needs
    // its own range check.
    const int cell = gridOrder().at(pass);
    if (cell < 0 || cell >= cellOffsets().size())
        return fallback;
    return cellOffsets().at(cell);
}

QPointF RepeatTaskListAttributes::currentCellOffset() const
{
    return cellOffset(iteration(), QPointF(-1, -1));
}

bool RepeatTaskListAttributes::hasNextIteration() const
{
    if (repeatTaskListMode() == Off)
        return false;
    // With a count of 3 this holds for iterations 0, 1 and 2 and fails at 3. Grid mode goes by the
    // same count, not by the number of cells.
    return repeatCount() == 0 || iteration() < repeatCount();
}

void RepeatTaskListAttributes::assign(const RepeatTaskListAttributes &other)
{
    // The visiting order is taken over, not rebuilt, so a random order stays the same in both
    // sets.
    m_storage.assign(other.m_storage);
}
