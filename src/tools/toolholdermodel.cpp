/*
 * Serves the holders of a tool changer as an editable table and copies a database tool's data into
 * a holder when its number is entered. Cell edits go through setData, which hands tool numbers to
 * linkTool and finishes accepted edits in finishEdit. Edits set the dirty flag and emit
 * modelChanged, while setEntries does neither of these and leaves the model clean. Holder numbers
 * are stored in the entries rather than derived from the row, and only moveRows reassigns them.
 */
#include "tools/toolholdermodel.h"

#include "settings/database/tooldbentry.h"
#include "tools/rowmove.h"
#include "util/vector.h"

namespace {

// The values are the view's column indexes, and HolderColumnCount must stay last because
// columnCount returns it.
enum HolderColumn {
    HolderInfo,
    HolderTool,
    HolderPosition,
    HolderMeasuredLength,
    HolderColumnCount
};

// What the value holds or converts to; four zeros otherwise.
Vector4D positionOf(const QVariant &value)
{
    if (value.canConvert<Vector4D>())
        return value.value<Vector4D>();
    return {};
}

} // namespace

ToolHolderModel::ToolHolderModel(QObject *parent)
    : ToolEditModel(parent)
{ }

int ToolHolderModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_entries.size();
}

int ToolHolderModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : HolderColumnCount;
}

QVariant ToolHolderModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size()
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const ToolHolderEntry &entry = m_entries.at(index.row());
    switch (index.column()) {
    case HolderInfo:
        // All three texts are filled in by one arg call, so a comment that itself contains a
        // marker such as %1 is shown as written.
        return tr("Length: %1\nRadius: %2\n%3")
            .arg(millimetres(entry.length()), millimetres(entry.radius()), entry.comment());
    case HolderTool:
        // A holder without a tool shows a dash, and the edit role returns the dash as well.
        return entry.toolDbNo() == 0 ? QVariant(QStringLiteral("-")) : QVariant(entry.toolDbNo());
    case HolderPosition:
        // Both roles get the vector itself, not text, so displaying and editing it is up to the
        // view's delegate.
        return QVariant::fromValue(Vector4D(
            entry.positionX(), entry.positionY(), entry.positionZ(), entry.positionRotary()));
    case HolderMeasuredLength:
        return role == Qt::DisplayRole ? QVariant(millimetres(entry.measuredLength()))
                                       : QVariant(entry.measuredLength());
    default:
        return {};
    }
}

bool ToolHolderModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_entries.size())
        return false;
    ToolHolderEntry &entry = m_entries[index.row()];
    switch (index.column()) {
    case HolderInfo: {
        const QStringList parts = value.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // At least three parts separated by spaces are needed: "50 3 mill" gives length 50, radius
        // 3 and comment "mill", while "50 3" is refused and the entry stays unchanged.
        if (parts.size() <= 2)
            return false;
        entry.setLength(parts.at(0).toDouble());
        entry.setRadius(parts.at(1).toDouble());
        entry.setComment(parts.at(2));
        break;
    }
    case HolderTool:
        // Text that is no number, the dash included, converts to 0 and so empties the holder. A
        // number with no stored tool is refused.
        if (!linkTool(entry, value.toInt()))
            return false;
        break;
    case HolderPosition: {
        const Vector4D position = positionOf(value);
        entry.setPositionX(position[0]);
        entry.setPositionY(position[1]);
        entry.setPositionZ(position[2]);
        entry.setPositionRotary(position[3]);
        break;
    }
    case HolderMeasuredLength:
        entry.setMeasuredLength(value.toDouble());
        break;
    default:
        return false;
    }
    // Reached only by accepted edits; the refusals above return without signalling or setting the
    // dirty flag.
    finishEdit(index);
    return true;
}

// The tool of that number with the lowest id; 0 empties the holder but keeps
// the length it measured.
bool ToolHolderModel::linkTool(ToolHolderEntry &entry, int number)
{
    // Zero is handled before the lookup, so emptying a holder needs no database.
    if (number == 0) {
        entry.setToolDbNo(0);
        entry.setToolDbId(0);
        entry.setLength(0);
        entry.setRadius(0);
        entry.setComment(QString());
        return true;
    }
    // The entry is untouched until a tool is found, so a failed lookup leaves the previous link
    // whole.
    const QList<ToolDbEntry> tools = ToolDbEntry::selectByNumber(number);
    if (tools.isEmpty())
        return false;
    // The query orders by id, so the first match is the one with the lowest.
    const ToolDbEntry &tool = tools.first();
    entry.setToolDbNo(number);
    entry.setToolDbId(tool.id());
    entry.setLength(tool.length());
    entry.setRadius(tool.radius());
    entry.setComment(tool.comment());
    // Linking replaces the holder's measured length with the tool's, whereas emptying it above
    // leaves that value alone.
    entry.setMeasuredLength(tool.measuredLength());
    return true;
}

void ToolHolderModel::finishEdit(const QModelIndex &index)
{
    Q_EMIT dataChanged(index, index, { Qt::DisplayRole, Qt::EditRole });
    Q_EMIT modelChanged();
    setDirty(true);
}

QVariant ToolHolderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A row is named by its holder's number, which is its controller slot:
    // with holders 1, 2 and 4 the third row is holder 4.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole && section >= 0
        && section < m_entries.size())
        return m_entries.at(section).holderNo();
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return ToolEditModel::headerData(section, orientation, role);
    switch (section) {
    case HolderInfo:
        return tr("Info");
    case HolderTool:
        return tr("DB tool");
    case HolderPosition:
        return tr("Position");
    case HolderMeasuredLength:
        return tr("Measured length, mm");
    default:
        return {};
    }
}

bool ToolHolderModel::moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
    const QModelIndex &destinationParent, int destinationChild)
{
    // Both checks come before any change, because beginMoveRows may refuse a move and the list
    // must then stay as it was. Qt counts the destination in rows before the move: for row 0 to
    // land on row 2 it expects 3, hence the conversion, while moveBlock takes the landing row
    // itself.
    if (!rowmove::fits(m_entries.size(), sourceRow, count, destinationChild)
        || !beginMoveRows(sourceParent, sourceRow, sourceRow + count - 1, destinationParent,
            rowmove::qtDestination(sourceRow, count, destinationChild)))
        return false;
    rowmove::moveBlock(m_entries, sourceRow, count, destinationChild);
    endMoveRows();
    // Numbers follow the new order from 1, which also closes gaps: holders 1, 2 and 4 come out as
    // 1, 2 and 3 after any move.
    for (int row = 0; row < m_entries.size(); ++row)
        m_entries[row].setHolderNo(row + 1);
    // The row headers show holder numbers, so views must be told to read them again.
    Q_EMIT headerDataChanged(Qt::Vertical, 0, int(m_entries.size()) - 1);
    setDirty(true);
    Q_EMIT modelChanged();
    return true;
}

Qt::ItemFlags ToolHolderModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = ToolEditModel::flags(index);
    // The info column is closed to editing in the view, though setData still accepts a value for
    // it from code.
    return index.column() == HolderInfo ? flags : flags | Qt::ItemIsEditable;
}

void ToolHolderModel::setEntries(const QList<ToolHolderEntry> &entries)
{
    beginResetModel();
    m_entries = entries;
    endResetModel();
    clearDirty();
}

// QList::value returns a default entry instead of failing on a bad row, and idAt relies on that.
ToolHolderEntry ToolHolderModel::entryAt(int row) const { return m_entries.value(row); }

int ToolHolderModel::idAt(int row) const { return entryAt(row).id(); }

void ToolHolderModel::appendEntry(const ToolHolderEntry &entry)
{
    const int row = m_entries.size();
    beginInsertRows(QModelIndex(), row, row);
    // The entry keeps the holder number it came with; none is assigned here.
    m_entries.append(entry);
    endInsertRows();
    setDirty(true);
    Q_EMIT modelChanged();
}

void ToolHolderModel::removeEntry(int row)
{
    if (row < 0 || row >= m_entries.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    // With holders 1 to 4, removing row 2 leaves 1, 2 and 4, so row and holder number may then
    // differ by more than one.
    m_entries.removeAt(row);
    endRemoveRows();
    setDirty(true);
    Q_EMIT modelChanged();
}

void ToolHolderModel::clear()
{
    beginResetModel();
    m_entries.clear();
    endResetModel();
    // Emptying is an edit, so unlike setEntries it sets the flag and emits modelChanged.
    setDirty(true);
    Q_EMIT modelChanged();
}

void ToolHolderModel::setRowId(int row, int id)
{
    // An unchanged id returns early, so repeating the call raises no signals.
    if (row < 0 || row >= m_entries.size() || m_entries.at(row).id() == id)
        return;
    m_entries[row].setId(id);
    setDirty(true);
    const QModelIndex changed = index(row, HolderTool);
    Q_EMIT dataChanged(changed, changed, { Qt::DisplayRole, Qt::EditRole });
    Q_EMIT modelChanged();
}
