/*
 * Presents a height map's grid to Qt's item views as an editable table with its rows turned upside
 * down. Reads go through data to the grid or the skipped points; edits go through setData into the
 * map, and the map's signals come back through the handlers as dataChanged or a model reset.
 * gridRow turns the rows in both directions, and isInGrid stands before each cell access to the
 * map. Between onResetStart and onResetEnd the change handlers stay silent, since views read
 * everything again after a reset.
 */
#include "heightmaptablemodel.h"

#include "heightmapdata.h"
#include "heightmaptext.h"

#include "util/doubletable.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

const QString notMeasuredText = QStringLiteral("-");
const QString skippedText = QStringLiteral("\u00D7");

} // namespace

HeightMapTableModel::HeightMapTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

HeightMapTableModel::~HeightMapTableModel() = default;

void HeightMapTableModel::setHeightMap(HeightMapData *heightMap)
{
    // The swap is a full reset because the new map may have another size; no index from before it
    // stays valid.
    beginResetModel();
    if (m_heightMap) {
        disconnect(m_heightMap, nullptr, this, nullptr);
        // The skipped points are a sender of their own, so cutting the map's connections alone
        // would leave theirs in place.
        disconnect(&m_heightMap->skippedPoints(), nullptr, this, nullptr);
    }
    m_heightMap = heightMap;
    if (heightMap) {
        connect(heightMap, &HeightMapData::resetStart, this, &HeightMapTableModel::onResetStart);
        connect(heightMap, &HeightMapData::resetEnd, this, &HeightMapTableModel::onResetEnd);
        connect(heightMap, &HeightMapData::dataChanged, this, &HeightMapTableModel::onDataChanged);
        connect(&heightMap->skippedPoints(), &SelectedPoints::changed, this,
            &HeightMapTableModel::onSkippedChanged);
        connect(&heightMap->skippedPoints(), &SelectedPoints::itemsChanged, this,
            &HeightMapTableModel::onSkippedItemsChanged);
    }
    endResetModel();
}

// Cells have no children: views and proxies walk the tree by these counts.
int HeightMapTableModel::rowCount(const QModelIndex &parent) const
{
    return m_heightMap && !parent.isValid() ? m_heightMap->grid().rowCount() : 0;
}

int HeightMapTableModel::columnCount(const QModelIndex &parent) const
{
    return m_heightMap && !parent.isValid() ? m_heightMap->grid().columnCount() : 0;
}

bool HeightMapTableModel::isInGrid(const QModelIndex &index) const
{
    // Also false without a map, since both counts are then 0; callers rely on this to use
    // m_heightMap once it has passed.
    return index.isValid() && index.row() < rowCount() && index.column() < columnCount();
}

bool HeightMapTableModel::isSkipped(const QModelIndex &index) const
{
    if (!isInGrid(index))
        return false;
    const SelectedPoints &skipped = m_heightMap->skippedPoints();
    // With 5 rows, table row 0 is grid row 4 and table row 4 is grid row 0.
    const int row = gridRow(index.row());
    // The point sets follow the grid's size; until they do nothing counts as skipped.
    if (row >= skipped.rowCount() || index.column() >= skipped.columnCount())
        return false;
    return skipped.contains(row, index.column());
}

QVariant HeightMapTableModel::data(const QModelIndex &index, int role) const
{
    if (!isInGrid(index))
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (isSkipped(index))
            return skippedText;
        const double height = m_heightMap->grid().valueAt(gridRow(index.row()), index.column());
        if (std::isnan(height))
            return notMeasuredText;
        return QLocale::c().toString(height, 'f', 3);
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QVariant();
}

bool HeightMapTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The refusals come before the map is touched, so a rejected edit leaves the old height. NaN
    // is the stored form of "not measured", and only the dash gives it: a typed "nan" parses but
    // fails the finite test.
    if (role != Qt::EditRole || !isInGrid(index))
        return false;
    const QString text = value.toString().trimmed();
    double height = std::numeric_limits<double>::quiet_NaN();
    if (text != notMeasuredText) {
        const QByteArray bytes = text.toUtf8();
        const auto parsed
            = heightmaptext::parseReal(bytes.constData(), bytes.constData() + bytes.size());
        // A typing slip must not become a height of 0 under the tool.
        if (!parsed || !std::isfinite(*parsed))
            return false;
        height = *parsed;
    }
    m_heightMap->setValue(gridRow(index.row()), index.column(), height);
    return true;
}

QVariant HeightMapTableModel::headerData(int section, Qt::Orientation, int role) const
{
    if (role == Qt::DisplayRole)
        return QString::number(section + 1);
    return QVariant();
}

Qt::ItemFlags HeightMapTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    if (isSkipped(index))
        result &= ~Qt::ItemIsEditable;
    return result;
}

void HeightMapTableModel::onResetStart()
{
    m_resetting = true;
    beginResetModel();
}

void HeightMapTableModel::onResetEnd()
{
    m_resetting = false;
    endResetModel();
}

void HeightMapTableModel::onDataChanged(int row, int column)
{
    if (m_resetting || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    // The signal carries a grid row. The mapping is its own inverse, so gridRow gives the table
    // row here too.
    const QModelIndex cell = index(gridRow(row), column);
    Q_EMIT dataChanged(cell, cell);
}

void HeightMapTableModel::onSkippedChanged()
{
    if (m_resetting || rowCount() < 1 || columnCount() < 1)
        return;
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void HeightMapTableModel::onSkippedItemsChanged(
    const SelectedPoints::TRanges &selected, const SelectedPoints::TRanges &deselected)
{
    if (m_resetting)
        return;
    for (const SelectedPoints::TRanges *ranges : { &selected, &deselected }) {
        for (const QRect &range : *ranges) {
            // Turning the rows swaps the ends: in a 5-row grid, grid rows 1 to 3 have bottom 3,
            // which becomes first table row 1, and top 1, which becomes last table row 3. Both
            // ends are clamped to the table, and a range wholly outside it comes out reversed and
            // is passed over.
            const int firstRow = std::max(gridRow(range.bottom()), 0);
            const int lastRow = std::min(gridRow(range.top()), rowCount() - 1);
            const int firstColumn = std::max(range.left(), 0);
            const int lastColumn = std::min(range.right(), columnCount() - 1);
            if (firstRow > lastRow || firstColumn > lastColumn)
                continue;
            Q_EMIT dataChanged(index(firstRow, firstColumn), index(lastRow, lastColumn));
        }
    }
}
