/*
 * Holds the records of one tab and serves them to the view. Insertions and removals are bracketed
 * by the begin and end calls that Qt's model contract demands, and clear() goes through
 * removeRows(), so rows leave in one place. A row's colour comes from its level first, then from
 * the owner's category colours.
 */
#include "logtablemodel.h"

#include "logger/loglevel.h"
#include "logswidget.h"

namespace logger {

LogTableModel::LogTableModel(LogsWidget *owner, bool allTab, QObject *parent)
    : QAbstractTableModel(parent)
    , m_owner(owner)
    , m_allTab(allTab)
{
    m_levelFont.setWeight(QFont::Bold);
    m_levelColors.insert(QtWarningMsg, QColor(255, 99, 71));
    m_levelColors.insert(QtCriticalMsg, QColor(Qt::red));
    m_levelColors.insert(QtFatalMsg, QColor(Qt::red));
}

LogTableModel::~LogTableModel() = default;

// A flat table: a row has no children of its own.
int LogTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_records.size();
}

int LogTableModel::columnCount(const QModelIndex &parent) const
{
    // LastColumn is 3, one past TextColumn, so it doubles as the column count.
    return parent.isValid() ? 0 : int(LastColumn);
}

QVariant LogTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0
        || index.row() >= m_records.size())
        return {};
    const LogRecord &record = m_records.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == TypeColumn)
            return levelName(record.type);
        if (column == SubTypeColumn)
            return QString(QLatin1Char('[') + record.category + QLatin1Char(']'));
        if (column == TextColumn)
            return record.text;
        return {};
    case Qt::TextAlignmentRole:
        if (column == TypeColumn || column == SubTypeColumn)
            return int(Qt::AlignCenter);
        return {};
    case Qt::FontRole:
        if (column == TypeColumn)
            return m_levelFont;
        return {};
    case Qt::ForegroundRole:
        return foreground(record);
    default:
        return {};
    }
}

QVariant LogTableModel::foreground(const LogRecord &record) const
{
    // Level colours win: in the [all] tab a Critical "serial" record is red, while an Info one
    // takes the owner's colour for "serial". A category without a colour yields an empty variant,
    // which leaves the view its default.
    const auto level = m_levelColors.constFind(record.type);
    if (level != m_levelColors.constEnd())
        return *level;
    if (m_allTab && m_owner) {
        const QColor color = m_owner->categoryColor(record.category);
        if (color.isValid())
            return color;
    }
    return {};
}

QVariant LogTableModel::headerData(int section, Qt::Orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TypeColumn:
        return tr("Type");
    case SubTypeColumn:
        return tr("Module");
    case TextColumn:
        return tr("Message");
    default:
        return {};
    }
}

bool LogTableModel::removeRows(int row, int count, const QModelIndex &)
{
    // Only rows that exist are announced: announcing others would corrupt the
    // views.
    const int first = qMax(row, 0);
    // With 10 records, removeRows(8, 5) gives first 8 and last min(12, 9) = 9, so two rows go. On
    // an empty model last is -1, and the check below returns before anything is announced.
    const int last = qMin(row + count - 1, m_records.size() - 1);
    if (count <= 0 || first > last)
        return false;
    beginRemoveRows(QModelIndex(), first, last);
    if (first == 0 && last == m_records.size() - 1)
        m_records.clear();
    else
        m_records.erase(m_records.begin() + first, m_records.begin() + last + 1);
    endRemoveRows();
    return true;
}

void LogTableModel::addLogs(const TLogs &logs)
{
    if (logs.isEmpty())
        return;
    // Checked on the sum before inserting: 3980 held plus 20 new is 4000 and stays, while 3990
    // plus 20 is 4010 and drops the 3990 first.
    if (m_records.size() + logs.size() > maxRows)
        clear();
    const int oldCount = m_records.size();
    // The announced range is inclusive: 5 held and 3 new records give rows 5 to 7.
    beginInsertRows(QModelIndex(), oldCount, oldCount + logs.size() - 1);
    m_records.append(logs);
    endInsertRows();
}

void LogTableModel::clear() { removeRows(0, m_records.size()); }

} // namespace logger
