/*
 * Serves a flat, editable table of tool entries and refuses a tool number that another row already
 * uses. The entries live in one list, and a hash from number to row answers the uniqueness
 * question without scanning it. Edits arrive through setData, number changes pass on to
 * setToolNumber, and changes to the set of rows update the hash in the same call. Row numbers are
 * the hash's values, so it holds good only while it follows the list's order.
 */
#include "tools/tooldatabasemodel.h"

#include <QMessageBox>

namespace {

// The order is the column order seen by the view, and DbColumnCount must stay last because
// columnCount returns it.
enum DatabaseColumn { DbNumber, DbLength, DbRadius, DbMeasuredLength, DbComment, DbColumnCount };

} // namespace

ToolDatabaseModel::ToolDatabaseModel(QObject *parent)
    : ToolEditModel(parent)
{ }

int ToolDatabaseModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : m_entries.size();
}

int ToolDatabaseModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : DbColumnCount;
}

QVariant ToolDatabaseModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size()
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const ToolDbEntry &entry = m_entries.at(index.row());
    // The display role gets text with three decimals, the edit role the stored double: 12.34567
    // shows as 12.346 but is edited at full precision.
    const bool shown = role == Qt::DisplayRole;
    switch (index.column()) {
    case DbNumber:
        return entry.toolNo();
    case DbLength:
        return shown ? QVariant(millimetres(entry.length())) : QVariant(entry.length());
    case DbRadius:
        return shown ? QVariant(millimetres(entry.radius())) : QVariant(entry.radius());
    case DbMeasuredLength:
        return shown ? QVariant(millimetres(entry.measuredLength()))
                     : QVariant(entry.measuredLength());
    case DbComment:
        return entry.comment();
    default:
        return {};
    }
}

bool ToolDatabaseModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_entries.size())
        return false;
    ToolDbEntry &entry = m_entries[index.row()];
    switch (index.column()) {
    case DbNumber: {
        const int number = value.toInt();
        // Re-entering the same number succeeds without marking the model dirty or signalling a
        // change.
        if (number == entry.toolNo())
            return true;
        // A refused number returns before the signal below, so the entry and the dirty flag stay
        // as they were.
        if (!setToolNumber(index.row(), number))
            return false;
        break;
    }
    case DbLength:
        entry.setLength(value.toDouble());
        break;
    case DbRadius:
        entry.setRadius(value.toDouble());
        break;
    case DbMeasuredLength:
        entry.setMeasuredLength(value.toDouble());
        break;
    case DbComment:
        entry.setComment(value.toString());
        break;
    default:
        return false;
    }
    Q_EMIT dataChanged(index, index, { Qt::DisplayRole, Qt::EditRole });
    setDirty(true);
    return true;
}

// Checks the number before touching anything, then moves the row's mapping from the old number to
// the new. With number 5 in row 0 and 7 in row 1, giving row 1 the number 5 finds owner 0 and is
// refused; giving it 9 drops 7 and maps 9 to row 1. Zero is not in the hash, so it passes for
// every row.
bool ToolDatabaseModel::setToolNumber(int row, int number)
{
    const auto owner = m_rowOfNumber.constFind(number);
    if (owner != m_rowOfNumber.cend() && owner.value() != row) {
        QMessageBox::warning(nullptr, tr("Tool duplicated"),
            tr("Tool %1 already exists, specify unique number!").arg(number), QMessageBox::Ok);
        return false;
    }
    ToolDbEntry &entry = m_entries[row];
    // Only the row's own mapping goes: a number shared by loaded rows stays
    // with its later owner.
    if (entry.toolNo() != 0 && m_rowOfNumber.value(entry.toolNo(), -1) == row)
        m_rowOfNumber.remove(entry.toolNo());
    entry.setToolNo(number);
    if (number != 0)
        m_rowOfNumber.insert(number, row);
    return true;
}

QVariant ToolDatabaseModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and the other roles fall to the base class, which numbers rows from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return ToolEditModel::headerData(section, orientation, role);
    switch (section) {
    case DbNumber:
        return tr("Tool number");
    case DbLength:
        return tr("Length, mm");
    case DbRadius:
        return tr("Radius, mm");
    case DbMeasuredLength:
        return tr("Measured length, mm");
    case DbComment:
        return tr("Comment");
    default:
        return {};
    }
}

Qt::ItemFlags ToolDatabaseModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return ToolEditModel::flags(index) | Qt::ItemIsEditable;
}

void ToolDatabaseModel::setEntries(const QList<ToolDbEntry> &entries)
{
    beginResetModel();
    m_entries = entries;
    // The index and the clean flag are set before endResetModel, so slots of modelReset already
    // see both in step with the new entries.
    rebuildIndex();
    clearDirty();
    endResetModel();
}

ToolDbEntry ToolDatabaseModel::entryAt(int row) const { return m_entries.value(row); }

int ToolDatabaseModel::idAt(int row) const { return entryAt(row).id(); }

void ToolDatabaseModel::appendEntry(const ToolDbEntry &entry)
{
    const int row = m_entries.size();
    beginInsertRows(QModelIndex(), row, row);
    m_entries.append(entry);
    // Uniqueness is not checked here: a number already in use would have its mapping taken over by
    // the new row.
    if (entry.toolNo() != 0)
        m_rowOfNumber.insert(entry.toolNo(), row);
    endInsertRows();
    setDirty(true);
}

void ToolDatabaseModel::removeEntry(int row)
{
    if (row < 0 || row >= m_entries.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_entries.removeAt(row);
    endRemoveRows();
    // Rows below the removed one move up, so their mapped rows are out of date. With numbers 1, 2,
    // 3 in rows 0 to 2, removing row 0 must leave 2 mapped to 0 and 3 to 1.
    rebuildIndex();
    setDirty(true);
}

void ToolDatabaseModel::clear()
{
    beginResetModel();
    m_entries.clear();
    m_rowOfNumber.clear();
    endResetModel();
    // Emptying counts as an edit, unlike setEntries, which ends clean.
    setDirty(true);
}

void ToolDatabaseModel::setRowId(int row, int id)
{
    if (row >= 0 && row < m_entries.size())
        m_entries[row].setId(id);
}

void ToolDatabaseModel::rebuildIndex()
{
    // Rows are inserted in ascending order, and insert replaces an existing value, which is how
    // the later of two rows sharing a number comes to own it.
    m_rowOfNumber.clear();
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).toolNo() != 0)
            m_rowOfNumber.insert(m_entries.at(row).toolNo(), row);
    }
}
