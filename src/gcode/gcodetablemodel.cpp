/*
 * Shows a program's line table to item views without keeping a copy: reads and edits go straight
 * to the table, and the table's start and end signals become the model's reset, insert and remove
 * notices. State and response marks from a run take a second path: they are stored at once, queued
 * as cell numbers and announced together later. While a table is set there is one row more than it
 * has lines, so code that reaches for a line must first rule out that last row.
 */
#include "gcodetablemodel.h"

#include "programline.h"
#include "tableprogramdata.h"
#include "util/postable.h"

#include <algorithm>

namespace {

// The table and the program text may disagree for a moment inside a change.
QString textOf(const ProgramLine *line) { return line ? line->toString() : QString(); }

} // namespace

GCodeTableModel::GCodeTableModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_headers { tr("#"), tr("Command"), tr("State"), tr("Response") }
{
    // A reset tells the views of every cell.
    connect(this, &QAbstractItemModel::modelReset, this, [this] { m_changedCells.clear(); });
}

GCodeTableModel::~GCodeTableModel() = default;

void GCodeTableModel::setTableData(TableProgramData *table)
{
    // The same table again, or null when there is none, changes nothing and so causes no reset.
    if (m_table) {
        if (table == m_table)
            return;
        // Without this the old table's signals would still start resets and row changes in a model
        // that now shows another table.
        disconnect(m_table, nullptr, this, nullptr);
    } else if (!table) {
        return;
    }
    beginResetModel();
    m_table = table;
    endResetModel();
    if (m_table)
        connectTable();
}

void GCodeTableModel::connectTable()
{
    TableProgramData *table = m_table;
    // The pointer is cleared within a reset, so views drop their rows and then find a row count of
    // 0.
    connect(table, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_table = nullptr;
        endResetModel();
    });
    // The views must not read rows while the lines are being replaced, so the reset stays open
    // from the start signal to the end signal; each start needs its end.
    connect(table, &AProgramData::loadStart, this, [this] { beginResetModel(); });
    connect(table, &AProgramData::loadEnd, this, [this] { endResetModel(); });
    connect(table, &AProgramData::unloadStart, this, [this] { beginResetModel(); });
    connect(table, &AProgramData::unloadEnd, this, [this] { endResetModel(); });
    // Qt wants the last row inclusive: 3 lines inserted at 5 are rows 5 to 7.
    connect(table, &AProgramDataLines::insertStart, this,
        [this](int first, int count) { beginInsertRows(QModelIndex(), first, first + count - 1); });
    connect(table, &AProgramDataLines::insertEnd, this, [this] { endInsertRows(); });
    connect(table, &AProgramDataLines::removeStart, this,
        [this](int first, int count) { beginRemoveRows(QModelIndex(), first, first + count - 1); });
    connect(table, &AProgramDataLines::removeEnd, this, [this] { endRemoveRows(); });
    // Text changes are announced here, which is why setData sends no dataChanged of its own for a
    // command.
    connect(table, &AProgramDataLines::lineChanged, this, [this](int line) {
        const QModelIndex cell = index(line, CommandColumn);
        Q_EMIT dataChanged(cell, cell);
    });
}

void GCodeTableModel::setState(int state, int row)
{
    // Drops marks for the empty last row, for rows out of range and for a model without a table.
    if (!isLineRow(row))
        return;
    m_table->setState(row, state);
    announceLater(row, StateColumn);
}

void GCodeTableModel::setResponse(const QString &response, int row)
{
    if (!isLineRow(row))
        return;
    m_table->setState(row, TableProgramData::Processed);
    m_table->setResponse(row, response);
    announceLater(row, StateColumn);
    announceLater(row, ResponseColumn);
}

bool GCodeTableModel::isLineRow(int row) const
{
    return m_table && row >= 0 && row < m_table->lineCount();
}

void GCodeTableModel::announceLater(int row, int column)
{
    // Row and column packed in one number sort and compare cheaply: row 2, column 3 gives 2 * 4 +
    // 3 = 11, and 11 / 4 and 11 % 4 give them back. Widening the row first keeps the product from
    // overflowing an int.
    m_changedCells.push_back(qint64(row) * ColumnCount + column);
    // Only the mark that finds the list empty posts a call; later ones join the list that call
    // will take.
    if (m_changedCells.size() == 1)
        postAfterBatch(this, [this] { announceChangedCells(); });
}

void GCodeTableModel::announceChangedCells()
{
    // Taken first: a receiver may mark more, which then wait for a turn of
    // their own.
    std::vector<qint64> cells;
    cells.swap(m_changedCells);
    // unique drops only equal neighbours, so the sort has to come first. A line marked three times
    // leaves its state cell here once.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    // One cell at a time: a view repaints just that cell, where for a range
    // it would repaint all it shows.
    for (const qint64 cell : cells) {
        const int row = int(cell / ColumnCount);
        // Lines may have been removed since the mark was made.
        if (!isLineRow(row))
            continue;
        const QModelIndex changed = index(row, int(cell % ColumnCount));
        Q_EMIT dataChanged(changed, changed);
    }
}

void GCodeTableModel::resetStates(int startIndex, bool completed)
{
    // One row or none means that there is no line to reset.
    if (rowCount() <= 1)
        return;
    m_table->reset(startIndex, completed);
    // The notice below covers the whole table, so the waiting marks have nothing left to tell.
    m_changedCells.clear();
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QString GCodeTableModel::commandText(int row) const
{
    // A row out of range makes an invalid index, for which data gives an empty value and this an
    // empty string.
    return data(index(row, CommandColumn)).toString();
}

int GCodeTableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_table)
        return 0;
    return m_table->lineCount() + 1;
}

int GCodeTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant GCodeTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_table || index.row() >= rowCount())
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    if (role == Qt::TextAlignmentRole)
        return int(column == NumberColumn ? Qt::AlignCenter : Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    // Answered before the table is asked, since it has no line for this row.
    if (row == rowCount() - 1)
        return QString();
    switch (column) {
    case NumberColumn:
        return QString::number(row + 1);
    case CommandColumn:
        return textOf(m_table->lineAt(row));
    case StateColumn:
        return stateText(m_table->state(row));
    case ResponseColumn:
        return textOf(m_table->response(row));
    default:
        return QVariant();
    }
}

bool GCodeTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !m_table || index.row() >= rowCount())
        return false;
    const int row = index.row();
    // Typing in the empty row adds a line: with 3 lines it is row 3, the new line takes that place
    // and the empty row moves to 4. Blank text is refused, so leaving the editor empty adds
    // nothing.
    if (row == rowCount() - 1) {
        if (index.column() != CommandColumn)
            return false;
        const QString command = value.toString().trimmed();
        if (command.isEmpty())
            return false;
        insertRows(row, 1);
        m_table->setLine(row, command);
        return true;
    }
    switch (index.column()) {
    case CommandColumn:
        m_table->setLine(row, value.toString());
        return true;
    case StateColumn:
        // Unlike setState, an edit made here is announced at once.
        m_table->setState(row, value.toInt());
        Q_EMIT dataChanged(index, index);
        return true;
    case ResponseColumn:
        m_table->setResponse(row, value.toString());
        Q_EMIT dataChanged(index, index);
        return true;
    default:
        return false;
    }
}

QVariant GCodeTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return QString::number(section + 1);
}

bool GCodeTableModel::insertRows(int row, int count, const QModelIndex &parent)
{
    Q_UNUSED(parent)
    if (!m_table)
        return false;
    // The begin and end notices come from the table's insert signals; calling beginInsertRows here
    // as well would announce the rows twice. removeRows works the same way.
    m_table->insertLines(row, count);
    return true;
}

bool GCodeTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    Q_UNUSED(parent)
    if (!m_table)
        return false;
    m_table->removeLines(row, count);
    return true;
}

Qt::ItemFlags GCodeTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // There is no check of the row, so the empty last row can be edited too.
    return index.column() == CommandColumn ? flags | Qt::ItemIsEditable : flags;
}

QString GCodeTableModel::stateText(int state)
{
    switch (state) {
    case TableProgramData::InQueue:
        return tr("In queue");
    case TableProgramData::Sent:
        return tr("Sent");
    case TableProgramData::Processed:
        return tr("Processed");
    case TableProgramData::Running:
        return tr("Running");
    case TableProgramData::Completed:
        return tr("Completed");
    case TableProgramData::Skipped:
        return tr("Skipped");
    case TableProgramData::Replaced:
        return tr("Replaced");
    default:
        return tr("Unknown");
    }
}
