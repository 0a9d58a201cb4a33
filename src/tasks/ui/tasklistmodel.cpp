/*
 * Presents a ProgramTaskList to item views as two columns, the check box and the task. The model
 * keeps no copy of the tasks: rowCount() and data() read the list directly, and the list's begin
 * and end signals are turned into Qt's row notifications. Edits go the other way, from the view
 * through setData(), insertRows() and removeRows() into the list. A drag adds its source row to
 * the mime data, and dropMimeData() remembers that row just long enough for insertRows() to treat
 * the insertion as a move.
 */
#include "tasks/ui/tasklistmodel.h"

#include "tasks/programtask.h"
#include "tasks/programtasklist.h"

#include <QDataStream>
#include <QMimeData>
#include <QScopeGuard>

namespace {

// Tells the check-box header which sections carry a check box.
const int checkableSectionRole = Qt::UserRole + 1;

} // namespace

const QString TaskListModel::sourceRowFormat = QStringLiteral("resource/source_row");

TaskListModel::TaskListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

TaskListModel::~TaskListModel() = default;

void TaskListModel::setTaskList(ProgramTaskList *list)
{
    // Signals from the previous list must stop here, or its changes would be announced as rows of
    // the new one.
    if (m_taskList)
        disconnect(m_taskList, nullptr, this, nullptr);
    m_taskList = list;
    if (!list)
        return;
    connect(list, &ProgramTaskList::taskChanged, this, &TaskListModel::onTaskChanged,
        Qt::UniqueConnection);
    connect(list, &ProgramTaskList::taskInsertBegin, this, &TaskListModel::onTaskInsertBegin,
        Qt::UniqueConnection);
    connect(list, &ProgramTaskList::taskInsertEnd, this, &TaskListModel::onTaskInsertEnd,
        Qt::UniqueConnection);
    connect(list, &ProgramTaskList::taskRemoveBegin, this, &TaskListModel::onTaskRemoveBegin,
        Qt::UniqueConnection);
    connect(list, &ProgramTaskList::taskRemoveEnd, this, &TaskListModel::onTaskRemoveEnd,
        Qt::UniqueConnection);
}

ProgramTaskList *TaskListModel::taskList() const { return m_taskList; }

int TaskListModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children.
    if (parent.isValid() || !m_taskList)
        return 0;
    return m_taskList->count();
}

int TaskListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 2; }

// The guard for code that asks the list for a task: it turns away foreign indexes, rows past the
// end and, through rowCount(), a missing list.
bool TaskListModel::isTaskIndex(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && index.row() < rowCount();
}

QVariant TaskListModel::data(const QModelIndex &index, int role) const
{
    if (!isTaskIndex(index))
        return QVariant();
    ProgramTask *task = m_taskList->task(index.row());
    if (index.column() == 0) {
        if (role == Qt::CheckStateRole)
            return task->isEnabled();
        if (role == Qt::ToolTipRole)
            return task->isEnabled() ? tr("Cancel task execution") : tr("Add task for execution");
    } else if (index.column() == 1) {
        if (role == Qt::DisplayRole)
            return task->gcodeFile();
        // The pointer travels as a void pointer, and ProgramTaskItemWidget::task() casts it back
        // to the same type.
        if (role == Qt::UserRole)
            return QVariant::fromValue<void *>(task);
    }
    return QVariant();
}

bool TaskListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (isTaskIndex(index) && index.column() == 0 && role == Qt::CheckStateRole) {
        // No dataChanged is emitted here; views hear of a change when the list emits taskChanged.
        m_taskList->task(index.row())->setEnabled(value.toBool());
        return true;
    }
    return QAbstractListModel::setData(index, value, role);
}

QVariant TaskListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == checkableSectionRole)
            return section == 0;
        if (section == 1 && role == Qt::DisplayRole)
            return tr("Task");
        // This is the header's own switch, not a summary of the tasks: unchecking one task leaves
        // it as it was.
        if (section == 0 && role == Qt::CheckStateRole)
            return m_allTasksEnabled;
        if (section == 0 && role == Qt::ToolTipRole) {
            return m_allTasksEnabled ? tr("Cancel all tasks execution")
                                     : tr("Add all tasks for execution");
        }
        return QVariant();
    }
    // In the vertical header a section is a row, so it shows the state of that row's task.
    const ProgramTask *task = m_taskList ? m_taskList->task(section) : nullptr;
    if (task && role == Qt::CheckStateRole)
        return task->isEnabled();
    return QVariant();
}

bool TaskListModel::setHeaderData(
    int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section != 0 || role != Qt::CheckStateRole)
        return QAbstractListModel::setHeaderData(section, orientation, value, role);
    const bool enabled = value.toBool();
    // The flag is kept even when the list is empty or missing; it is then not passed on to any
    // task.
    if (enabled != m_allTasksEnabled) {
        m_allTasksEnabled = enabled;
        if (m_taskList && !m_taskList->isEmpty())
            m_taskList->setAllEnabled(enabled);
    }
    return true;
}

// The base class packs the item data, and the row number is added beside it, because the item data
// alone would give a copy of values and not the task to move. Just the first index counts, so the
// drag is taken as a drag of one row.
QMimeData *TaskListModel::mimeData(const QModelIndexList &indexes) const
{
    QMimeData *data = QAbstractListModel::mimeData(indexes);
    if (!data || indexes.isEmpty())
        return data;
    QByteArray row;
    QDataStream stream(&row, QIODevice::WriteOnly);
    stream << qint32(indexes.first().row());
    data->setData(sourceRowFormat, row);
    return data;
}

bool TaskListModel::dropMimeData(
    const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent)
{
    // The guard is set before the first return, so a remembered source is forgotten on every way
    // out and a later plain insertion is not mistaken for a move.
    const auto forgetSource = qScopeGuard([this] { m_dragSource = QPersistentModelIndex(); });
    // Items take no drops: only a drop between two rows moves one.
    if (row == -1)
        return false;
    if (data && data->hasFormat(sourceRowFormat)) {
        QDataStream stream(data->data(sourceRowFormat));
        qint32 source = -1;
        stream >> source;
        // A row outside the list gives an invalid index, and insertRows() then adds empty tasks
        // instead of moving one.
        if (stream.status() == QDataStream::Ok)
            m_dragSource = index(source, 0);
    }
    // The base class calls insertRows() from within this call, so m_dragSource must be set by now.
    return QAbstractListModel::dropMimeData(data, action, row, column, parent);
}

// With move as the sole action, the view removes the source row after a successful drop, which
// completes the move.
Qt::DropActions TaskListModel::supportedDropActions() const { return Qt::MoveAction; }

// Dragging row 3 to the gap before row 1 arrives here as row 1, count 1, and becomes
// insertMovedTask(3, 1).
bool TaskListModel::insertRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || !m_taskList || count <= 0)
        return false;
    // The view removes the source row, with the blank task left there, once
    // the drop is done.
    if (count == 1 && m_dragSource.isValid())
        m_taskList->insertMovedTask(m_dragSource.row(), row);
    else
        m_taskList->insertEmptyTasks(count, row);
    return true;
}

bool TaskListModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || !m_taskList || count <= 0)
        return false;
    // The list takes the first and last row, both included: row 2 with count 3 removes rows 2 to
    // 4.
    m_taskList->removeTasks(row, row + count - 1);
    return true;
}

Qt::ItemFlags TaskListModel::flags(const QModelIndex &index) const
{
    // Outside the rows: the space between and below them takes the drops.
    // Nothing there can be dragged.
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return Qt::ItemIsDropEnabled;
    // The flags for valid cells leave out ItemIsDropEnabled, so drops land between rows. Drag is
    // enabled in this column alone.
    if (index.column() == 0) {
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled
            | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    }
    if (index.column() == 1)
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    return QAbstractListModel::flags(index);
}

void TaskListModel::onTaskChanged(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // The range spans both columns, so the check box and the task widget are updated together.
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// The list must emit this before its count changes and the end signal after it. Qt relies on that
// order to shift persistent indexes, such as those held by open item widgets and m_dragSource.
void TaskListModel::onTaskInsertBegin(int first, int last)
{
    beginInsertRows(QModelIndex(), first, last);
}

void TaskListModel::onTaskInsertEnd() { endInsertRows(); }

// The same order holds for removal; persistent indexes of the removed rows become invalid.
void TaskListModel::onTaskRemoveBegin(int first, int last)
{
    beginRemoveRows(QModelIndex(), first, last);
}

void TaskListModel::onTaskRemoveEnd() { endRemoveRows(); }
