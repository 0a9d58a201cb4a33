/*
 * Shows the macros of a source table through a filter and writes edits back into the MacroAction
 * behind each row. A source row carries its macro's address, which macroAt reads; setMacroRow
 * copies a macro into the cells, and onDataChanged copies a changed cell into the macro. The
 * number of shown macros is capped, so a change of a Show box or of the rows makes
 * updateShowColumn refresh that whole column.
 */
#include "ui/settings/macrofiltermodel.h"

#include "settings/records/macroaction.h"

#include <QKeySequence>
#include <QScopedValueRollback>

MacroFilterModel::MacroFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setFilterKeyColumn(-1);
    connect(this, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &topLeft) { onDataChanged(topLeft); });
    // Rows that come or go change the count canShowMore() takes, and with it which boxes can be
    // ticked.
    connect(this, &QAbstractItemModel::rowsInserted, this, &MacroFilterModel::updateShowColumn);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &MacroFilterModel::updateShowColumn);
}

MacroFilterModel::~MacroFilterModel() = default;

MacroAction *MacroFilterModel::macroAt(const QAbstractItemModel *model, int row)
{
    if (!model)
        return nullptr;
    // The address is kept as a plain number, so the model neither owns the macro nor notices its
    // deletion: a macro must outlive its row. A row without the number gives null.
    const QVariant link = model->index(row, IdColumn).data(Qt::UserRole);
    if (!link.isValid() || !link.canConvert<quint64>())
        return nullptr;
    return reinterpret_cast<MacroAction *>(link.value<quint64>());
}

MacroAction *MacroFilterModel::macroAt(int row) const { return macroAt(this, row); }

bool MacroFilterModel::canShowMore() const
{
    // Counts only rows that pass the filter, so a hidden macro takes up no place.
    int shown = 0;
    for (int row = 0; row < rowCount(); ++row) {
        if (index(row, ShowColumn).data(Qt::CheckStateRole).toBool())
            ++shown;
    }
    return shown < maximumShown;
}

void MacroFilterModel::setMacroRow(int sourceRow, MacroAction *macro)
{
    QAbstractItemModel *items = sourceModel();
    if (!items || !macro)
        return;
    // The link in IdColumn must be set first: the later cell changes come back through
    // onDataChanged, which writes them into the macro linked at that moment. Were it set last, a
    // swap would write one macro's name into the other.
    const auto set = [items, sourceRow](int column, const QVariant &value, int role) {
        items->setData(items->index(sourceRow, column), value, role);
    };
    set(IdColumn, QVariant::fromValue(reinterpret_cast<quint64>(macro)), Qt::UserRole);
    set(IdColumn, macro->id().toString(), Qt::DisplayRole);
    set(NameColumn, macro->name(), Qt::DisplayRole);
    set(DescriptionColumn, macro->description(), Qt::DisplayRole);
    set(HotKeyColumn, QVariant::fromValue(macro->keySequence()), Qt::DisplayRole);
    set(ScriptColumn, macro->script(), Qt::DisplayRole);
    set(BaseIdColumn, QString::number(macro->baseId()), Qt::DisplayRole);
    set(ShowColumn, macro->isShown(), Qt::CheckStateRole);
}

void MacroFilterModel::appendMacro(MacroAction *macro)
{
    QAbstractItemModel *items = sourceModel();
    if (!items)
        return;
    const int row = items->rowCount();
    items->insertRow(row);
    setMacroRow(row, macro);
}

void MacroFilterModel::clearMacros()
{
    QAbstractItemModel *items = sourceModel();
    if (items && items->rowCount() > 0)
        items->removeRows(0, items->rowCount());
}

void MacroFilterModel::swapSourceRows(int a, int b)
{
    QAbstractItemModel *items = sourceModel();
    if (!items || a == b)
        return;
    MacroAction *first = macroAt(items, a);
    MacroAction *second = macroAt(items, b);
    if (!first || !second)
        return;
    // Both macros were read beforehand, since this call overwrites the link in row a.
    setMacroRow(a, second);
    setMacroRow(b, first);
    const int last = items->columnCount() - 1;
    Q_EMIT items->dataChanged(items->index(a, 0), items->index(a, last));
    Q_EMIT items->dataChanged(items->index(b, 0), items->index(b, last));
}

QModelIndex MacroFilterModel::moveMacro(const QModelIndex &current, int step)
{
    const int target = current.row() + step;
    if (!current.isValid() || target < 0 || target >= rowCount())
        return {};
    // The step counts filtered rows, so hidden macros are passed over: with source row 1 hidden,
    // moving source row 0 down swaps source rows 0 and 2, and the returned index is filtered row
    // 1.
    const QModelIndex from = mapToSource(current);
    const QModelIndex to = mapToSource(index(target, current.column()));
    if (!from.isValid() || !to.isValid())
        return {};
    swapSourceRows(from.row(), to.row());
    return mapFromSource(sourceModel()->index(to.row(), current.column()));
}

void MacroFilterModel::updateShowColumn()
{
    if (rowCount() == 0)
        return;
    // The signal below starts in ShowColumn, so without the flag onDataChanged would call this
    // method again without end.
    const QScopedValueRollback<bool> updating(m_updating, true);
    Q_EMIT dataChanged(index(0, ShowColumn), index(rowCount() - 1, ShowColumn));
}

void MacroFilterModel::onDataChanged(const QModelIndex &topLeft)
{
    if (m_updating || !topLeft.isValid())
        return;
    // Only the top left cell counts: a change that spans several cells is written back for its
    // first cell alone.
    const int row = topLeft.row();
    MacroAction *macro = macroAt(row);
    if (!macro)
        return;
    const auto text = [this, row](int column) { return index(row, column).data().toString(); };
    switch (topLeft.column()) {
    case NameColumn:
        macro->setName(text(NameColumn));
        break;
    case DescriptionColumn:
        macro->setDescription(text(DescriptionColumn));
        break;
    case HotKeyColumn:
        // A value that is no key sequence clears the hot key.
        macro->setKeySequence(topLeft.data(Qt::EditRole).value<QKeySequence>());
        break;
    case ShowColumn:
        macro->setShown(index(row, ShowColumn).data(Qt::CheckStateRole).toBool());
        // One box ticked or cleared may reach or leave the limit, which alters the flags of the
        // other rows.
        updateShowColumn();
        break;
    case ScriptColumn:
        macro->setScript(text(ScriptColumn));
        break;
    default:
        break;
    }
}

QVariant MacroFilterModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::TextAlignmentRole
        && (index.column() == NameColumn || index.column() == DescriptionColumn))
        return int(Qt::AlignCenter);
    return QSortFilterProxyModel::data(index, role);
}

bool MacroFilterModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // A click on a disabled Show box must not mark a macro beyond the limit.
    if (index.column() == ShowColumn && role == Qt::CheckStateRole && value.toBool()
        && !flags(index).testFlag(Qt::ItemIsEnabled))
        return false;
    return QSortFilterProxyModel::setData(index, value, role);
}

QVariant MacroFilterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows are numbered by their filtered position, from 1, so hidden macros leave no gaps.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

Qt::ItemFlags MacroFilterModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QSortFilterProxyModel::flags(index);
    if (index.column() != ShowColumn)
        return result;
    result &= ~Qt::ItemIsEditable;
    // A ticked box stays enabled even at the limit; otherwise it could not be cleared to make room
    // for another macro.
    if (index.data(Qt::CheckStateRole).toBool() || canShowMore())
        return result | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    return (result & ~Qt::ItemIsEnabled) | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

bool MacroFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // sourceRow counts source rows, so the link is read from the source model. A row without a
    // link passes, as one just inserted by appendMacro has none until setMacroRow runs.
    const MacroAction *macro = macroAt(sourceModel(), sourceRow);
    return !macro || !macro->isHidden();
}
