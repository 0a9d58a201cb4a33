/*
 * Keeps a flat, editable table of tools in a vector of rows and presents it to Qt views. Cell
 * edits, row insertions, removals and moves check their arguments first, then change the vector
 * between the notifications Qt requires, and end with modelChanged. The tool number lives beside
 * the cell data and has its own accessors, while toolEntry hands out a separate object built from
 * a row.
 */
#include "tools/tooltablemodel.h"

#include "tools/rowmove.h"

namespace {

// The order must match the titles in m_headers, whose size is also the column count.
enum TableColumn { TableLength, TableRadius, TablePosition, TableDescription };

} // namespace

ToolTableModel::ToolTableModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_headers { tr("Length, mm"), tr("Radius, mm"), tr("Tool change position"),
        tr("Description") }
{ }

int ToolTableModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : m_rows.size();
}

int ToolTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_headers.size();
}

bool ToolTableModel::isCell(const QModelIndex &index) const
{
    return index.isValid() && index.row() >= 0 && index.column() >= 0 && index.row() < m_rows.size()
        && index.column() < m_headers.size();
}

QVariant ToolTableModel::data(const QModelIndex &index, int role) const
{
    // Display and edit roles read the same raw value; every other role gets an empty one.
    if (!isCell(index) || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const ToolsTableRow &tool = m_rows.at(index.row()).tool;
    switch (index.column()) {
    case TableLength:
        return tool.length;
    case TableRadius:
        return tool.radius;
    case TablePosition:
        return QVariant::fromValue(tool.position);
    default:
        return tool.description;
    }
}

bool ToolTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (data(index, role) == value)
        return false;
    // Reached only when the value differs; writes in any role but the edit role are refused here.
    if (!isCell(index) || role != Qt::EditRole)
        return false;
    ToolsTableRow &tool = m_rows[index.row()].tool;
    switch (index.column()) {
    case TableLength:
        tool.length = value.toDouble();
        break;
    case TableRadius:
        tool.radius = value.toDouble();
        break;
    case TablePosition:
        // A value that cannot become a Vector4D stores a default one instead of being refused.
        tool.position = value.canConvert<Vector4D>() ? value.value<Vector4D>() : Vector4D();
        break;
    default:
        tool.description = value.toString();
        break;
    }
    Q_EMIT dataChanged(index, index, { Qt::EditRole });
    Q_EMIT modelChanged();
    return true;
}

QVariant ToolTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return QString::number(section + 1);
    return section >= 0 && section < m_headers.size() ? QVariant(m_headers.at(section))
                                                      : QVariant();
}

bool ToolTableModel::insertRows(int row, int count, const QModelIndex &parent)
{
    // A row equal to the current size is accepted and appends.
    if (row < 0 || row > m_rows.size() || count < 1)
        return false;
    beginInsertRows(parent, row, row + count - 1);
    // New rows start with number 0 and a default tool until the caller fills them.
    m_rows.insert(row, count, Row());
    endInsertRows();
    Q_EMIT modelChanged();
    return true;
}

bool ToolTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (row < 0 || count < 1 || row + count > m_rows.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    m_rows.remove(row, count);
    endRemoveRows();
    Q_EMIT modelChanged();
    return true;
}

bool ToolTableModel::moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
    const QModelIndex &destinationParent, int destinationChild)
{
    // The range check runs first, since a successful beginMoveRows must be paired with
    // endMoveRows. Qt counts a downward destination before the block is taken out: moving row 0
    // alone to land on row 2 needs Qt destination 3. If Qt refuses the move, the vector is still
    // untouched.
    if (!rowmove::fits(m_rows.size(), sourceRow, count, destinationChild)
        || !beginMoveRows(sourceParent, sourceRow, sourceRow + count - 1, destinationParent,
            rowmove::qtDestination(sourceRow, count, destinationChild)))
        return false;
    rowmove::moveBlock(m_rows, sourceRow, count, destinationChild);
    endMoveRows();
    Q_EMIT modelChanged();
    return true;
}

Qt::ItemFlags ToolTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

int ToolTableModel::toolNumber(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).number : 0;
}

void ToolTableModel::setToolNumber(int row, int number)
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).number == number)
        return;
    m_rows[row].number = number;
    // No cell shows the number, so there is no dataChanged to send.
    Q_EMIT modelChanged();
}

// The reference points into the vector, so it must not be kept across an insertion, removal or
// move of rows.
ToolsTableRow &ToolTableModel::tool(int row) { return m_rows[row].tool; }

QSharedPointer<controller::CncGrblParams::ToolEntry> ToolTableModel::toolEntry(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const ToolsTableRow &tool = m_rows.at(row).tool;
    // Each call creates a new entry, so later edits of the row do not reach one already handed
    // out.
    return QSharedPointer<controller::CncGrblParams::ToolEntry>::create(
        0, tool.length, tool.radius);
}
