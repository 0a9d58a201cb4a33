#pragma once

#include "settings/database/tooldbentry.h"
#include "tools/tooleditmodel.h"

#include <QHash>
#include <QList>

// The tool database as the operator edits it: number, length, radius,
// measured length, comment. Tool numbers stay unique (0 meaning none, free
// for any row): a taken number is refused with a warning box.
class ToolDatabaseModel : public ToolEditModel
{
    Q_OBJECT

public:
    explicit ToolDatabaseModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Loading leaves the model clean.
    void setEntries(const QList<ToolDbEntry> &entries);
    QList<ToolDbEntry> entries() const { return m_entries; }
    // A default entry, or 0, for a row out of range.
    ToolDbEntry entryAt(int row) const;
    int idAt(int row) const;
    bool isNew(int row) const { return idAt(row) == 0; }
    // The caller picks a free number.
    void appendEntry(const ToolDbEntry &entry);
    void removeEntry(int row);
    void clear();
    // Gives a row just stored its new id; no edit.
    void setRowId(int row, int id);

private:
    bool setToolNumber(int row, int number);
    void rebuildIndex();

    QList<ToolDbEntry> m_entries;
    // Tool number to row, for every number but 0; of rows sharing a number
    // the later owns it.
    QHash<int, int> m_rowOfNumber;
};
