#pragma once

#include "controller/cncgrblparams.h"
#include "settings/cncconfig.h"

#include <QAbstractTableModel>
#include <QSharedPointer>
#include <QStringList>
#include <QVector>

// Tools by number, each with length, radius, change position (X, Y, Z, A as
// a Vector4D) and description. The number has no column: toolNumber and
// setToolNumber reach it. Every change made through the model ends with
// modelChanged, after Qt's own notification.
class ToolTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ToolTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // False, and silent, for a value equal to the current one.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    // The destination is the row the first moved row lands on.
    bool moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
        const QModelIndex &destinationParent, int destinationChild) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // 0 for a row out of range.
    int toolNumber(int row) const;
    void setToolNumber(int row, int number);
    // The row must exist; changes made through it are not announced.
    ToolsTableRow &tool(int row);
    // Length and radius of the row with value 0; null for a row out of range.
    QSharedPointer<controller::CncGrblParams::ToolEntry> toolEntry(int row) const;

Q_SIGNALS:
    void modelChanged();

private:
    struct Row
    {
        int number = 0;
        ToolsTableRow tool;
    };

    bool isCell(const QModelIndex &index) const;

    QVector<Row> m_rows;
    const QStringList m_headers;
};
