#pragma once

#include "logger/logrecord.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>

namespace logger {

class LogsWidget;

// The records of one tab: level, category and message, oldest first. Emptied
// rather than trimmed when it would pass maxRows.
class LogTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum ColumnIDs { TypeColumn = 0, SubTypeColumn = 1, TextColumn = 2, LastColumn = 3 };

    static constexpr int maxRows = 4000;

    // allTab: the model of the [all] tab, which colours rows by category.
    LogTableModel(LogsWidget *owner, bool allTab, QObject *parent = nullptr);
    ~LogTableModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    void addLogs(const logger::TLogs &logs);
    void clear();

private:
    QVariant foreground(const LogRecord &record) const;

    LogsWidget *m_owner;
    TLogs m_records;
    QFont m_levelFont;
    bool m_allTab;
    QHash<int, QColor> m_levelColors;
};

} // namespace logger
