#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

#include <vector>

class TableProgramData;

// A program's line table for an item view: the line number, the command, the
// state and the response of each line, and one empty row at the end in which
// a new line can be typed. Nothing is copied: every cell is read from the
// line table on demand, and every edit goes to it.
class GCodeTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit GCodeTableModel(QObject *parent = nullptr);
    ~GCodeTableModel() override;

    // May be null. The model does not own the table.
    void setTableData(TableProgramData *table);
    // A run marks each line several times within one turn of the event loop
    // (sent, answered, running, completed). The table takes each mark at
    // once; the views hear of each changed cell once, after the turn's work.
    void setState(int state, int row);
    // Marks the line Processed and stores the reply.
    void setResponse(const QString &response, int row);
    void resetStates(int startIndex, bool completed);
    QString commandText(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    enum Column { NumberColumn = 0, CommandColumn, StateColumn, ResponseColumn, ColumnCount };

    static QString stateText(int state);
    void connectTable();
    bool isLineRow(int row) const;
    void announceLater(int row, int column);
    void announceChangedCells();

    QStringList m_headers;
    QPointer<TableProgramData> m_table;
    // Cells changed by setState and setResponse, not announced yet, each as
    // row * ColumnCount + column.
    std::vector<qint64> m_changedCells;
};
