#pragma once

#include <QSortFilterProxyModel>

class MacroAction;

// The operator's macros as the macros page shows them, over an item model
// whose rows link the macro objects (column 0, user role): hidden macros
// are left out, visible rows are numbered 1..n, and every cell edit goes
// into the linked macro at once. At most 20 macros can be marked Show.
class MacroFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    enum Column {
        IdColumn,
        NameColumn,
        DescriptionColumn,
        HotKeyColumn,
        ShowColumn,
        ScriptColumn,
        BaseIdColumn,
        ColumnCount
    };
    static constexpr int maximumShown = 20;

    explicit MacroFilterModel(QObject *parent = nullptr);
    ~MacroFilterModel() override;

    // The macro a row of this model links; null without a link.
    MacroAction *macroAt(int row) const;
    // The same for a row of any model laid out like the item model.
    static MacroAction *macroAt(const QAbstractItemModel *model, int row);
    // Fewer than maximumShown rows are marked Show.
    bool canShowMore() const;

    // Item-model rows.
    void setMacroRow(int sourceRow, MacroAction *macro);
    void appendMacro(MacroAction *macro);
    void clearMacros();
    void swapSourceRows(int a, int b);

    // Moves the macro at the index one row up (-1) or down (+1); returns
    // where it now stands, invalid when nothing moved. Hidden macros keep
    // their item-model rows.
    QModelIndex moveMacro(const QModelIndex &current, int step);
    // Has the view repaint the Show column with its current flags.
    void updateShowColumn();

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void onDataChanged(const QModelIndex &topLeft);

    bool m_updating = false;
};
