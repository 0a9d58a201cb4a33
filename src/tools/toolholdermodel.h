#pragma once

#include "settings/database/toolholderentry.h"
#include "tools/tooleditmodel.h"

#include <QList>

// The holders of one tool changer as the operator edits them: the linked
// tool's data, its number (linking a tool by number), the change position as
// a Vector4D (X, Y, Z, rotary) and the measured length. Row i normally holds
// holder number i + 1.
class ToolHolderModel : public ToolEditModel
{
    Q_OBJECT

public:
    explicit ToolHolderModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Renumbers every row after the move; the destination is the row the
    // first moved row lands on.
    bool moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
        const QModelIndex &destinationParent, int destinationChild) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Loading leaves the model clean and is no edit: no modelChanged.
    void setEntries(const QList<ToolHolderEntry> &entries);
    QList<ToolHolderEntry> entries() const { return m_entries; }
    // A default entry, or 0, for a row out of range.
    ToolHolderEntry entryAt(int row) const;
    int idAt(int row) const;
    bool isNew(int row) const { return idAt(row) == 0; }
    void appendEntry(const ToolHolderEntry &entry);
    // The other rows keep their numbers.
    void removeEntry(int row);
    void clear();
    // Gives a newly stored row its id; the same id changes nothing.
    void setRowId(int row, int id);

private:
    bool linkTool(ToolHolderEntry &entry, int number);
    void finishEdit(const QModelIndex &index);

    QList<ToolHolderEntry> m_entries;
};
