/*
 * Shows the macro manager's macros in a table and carries the operator's work back to the manager.
 * The rows live in a standard item model that links the macro objects, and the table shows a
 * filter model over it, so a row number from the table is not always an item-model row.
 * loadMacros() fills the rows and starts following the manager, and relinkMacros() moves them to
 * new objects after a reload. save() and discardChanges() both end by loading again. Until then
 * additions and removals are remembered as ids, since objects do not outlive a reload.
 */
#include "ui/settings/macrossettingspage.h"

#include "ui_macrossettingspage.h"

#include "gui/checkboxdelegate.h"
#include "gui/guihelpers.h"
#include "gui/hotkeydelegate.h"
#include "scripting/macromanager.h"
#include "scripting/scriptitemdelegate.h"
#include "settings/records/macroaction.h"
#include "tools/celldelegates.h"
#include "ui/settings/macrofiltermodel.h"

#include <QHeaderView>
#include <QScopedValueRollback>
#include <QStandardItemModel>

#include <algorithm>

namespace {

// The page lists at most this many macros through Add.
constexpr int maximumRows = 100;
// The longest default name, "Macro100", fits the name editor.
constexpr int nameLength = 8;

} // namespace

MacrosSettingsPage::MacrosSettingsPage(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::MacrosSettingsPage>())
{
    m_ui->setupUi(this);
    markInlineLineEdits({ m_ui->tableMacros });
    m_macroItems = new QStandardItemModel(0, MacroFilterModel::ColumnCount, this);
    m_macroFilter = new MacroFilterModel(this);
    m_macroFilter->setSourceModel(m_macroItems);
    // The order must match MacroFilterModel::Column, because the position in this list is used as
    // the column number: HotKey stands at 3, which is HotKeyColumn.
    const QStringList headers { tr("Id"), tr("Name"), tr("Description"), tr("HotKey"), tr("Show"),
        tr("Script"), tr("baseId") };
    // A standard item keeps its edit and display text as one value, so a header set under EditRole
    // is also what DisplayRole returns.
    for (int column = 0; column < headers.size(); ++column)
        m_macroItems->setHeaderData(column, Qt::Horizontal, headers.at(column), Qt::EditRole);

    QTableView *table = m_ui->tableMacros;
    table->horizontalHeader()->setDefaultSectionSize(180);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(100);
    table->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    table->setModel(m_macroFilter);
    // Columns are hidden after setModel(), since the header has no sections before it. The ids
    // stay in the model, where selecting and removing read them.
    table->setColumnHidden(MacroFilterModel::IdColumn, true);
    table->setColumnHidden(MacroFilterModel::BaseIdColumn, true);

    // The view does not take ownership of a column delegate, so each one gets a parent, the table
    // or this page, that deletes it.
    table->setItemDelegateForColumn(MacroFilterModel::ShowColumn, new CheckBoxDelegate(table));
    table->setItemDelegateForColumn(MacroFilterModel::HotKeyColumn, new HotKeyDelegate(table));
    m_scriptDelegate = new ScriptItemDelegate(this);
    // Rows must not be added, moved or removed under an open script editor, so the buttons are off
    // for as long as it exists.
    connect(m_scriptDelegate, &ScriptItemDelegate::editorCreated, this,
        [this] { setButtonsEnabled(false); });
    connect(m_scriptDelegate, &ScriptItemDelegate::editorDestroyed, this,
        [this] { setButtonsEnabled(true); });
    table->setItemDelegateForColumn(MacroFilterModel::ScriptColumn, m_scriptDelegate);
    table->setItemDelegateForColumn(
        MacroFilterModel::NameColumn, new StringItemDelegate(this, nameLength));
}

// The delegate is a child and is deleted by the QWidget destructor, after m_ui is gone. A late
// editorDestroyed would then reach setButtonsEnabled() and its dead widgets, so the connections
// are cut first.
MacrosSettingsPage::~MacrosSettingsPage() { disconnect(m_scriptDelegate, nullptr, this, nullptr); }

QAbstractItemModel *MacrosSettingsPage::macrosModel() const { return m_macroItems; }

void MacrosSettingsPage::setButtonsEnabled(bool enabled)
{
    for (QWidget *button : { m_ui->cmdUpMacro, m_ui->cmdDownMacro, m_ui->cmdAddMacro,
             m_ui->cmdRemoveMacro, m_ui->cmdRemoveAllMacros })
        button->setEnabled(enabled);
}

// Connects once, however often the page is loaded. Without a manager m_following stays false, so
// the next loadMacros() tries again.
void MacrosSettingsPage::followManager()
{
    MacroManager *manager = macroManager();
    if (m_following || !manager)
        return;
    m_following = true;
    // During save() the signal is ignored, because save() reloads the rows itself.
    connect(manager, &MacroManager::macrosLoaded, this, [this] {
        if (!m_saving)
            relinkMacros();
    });
}

// Without a manager the table ends up empty, and so does the hot key snapshot.
void MacrosSettingsPage::loadMacros()
{
    followManager();
    m_macroFilter->clearMacros();
    if (MacroManager *manager = macroManager()) {
        for (MacroAction *macro : manager->selectableMacros())
            m_macroFilter->appendMacro(macro);
    }
    rememberHotKeys();
}

// Takes the snapshot from the item model, so the hot keys of hidden macros are kept too. It has to
// follow the filling of the rows.
void MacrosSettingsPage::rememberHotKeys()
{
    m_loadedHotKeys.clear();
    for (int row = 0; row < m_macroItems->rowCount(); ++row) {
        if (const MacroAction *macro = MacroFilterModel::macroAt(m_macroItems, row))
            m_loadedHotKeys.insert(macro->id(), macro->keySequence());
    }
}

// The manager replaced its objects (a controller connected, or another page
// stored): the rows take the new objects of their uuids and hand the listed
// ones the unsaved edits; the hidden ones, which this page does not edit,
// show what was stored. Macros added here come back, other controllers' go.
void MacrosSettingsPage::relinkMacros()
{
    MacroManager *manager = macroManager();
    if (!manager)
        return;
    // From the bottom up, so that removing a row does not shift the rows still to be visited.
    for (int row = m_macroItems->rowCount() - 1; row >= 0; --row) {
        const QUuid id(m_macroItems->index(row, MacroFilterModel::IdColumn).data().toString());
        MacroAction *macro = manager->contains(id) ? manager->macro(id) : nullptr;
        // A macro added since the last save is not in the store, so a reload drops it. It is made
        // anew under its old uuid and gets its contents from the cells below.
        if (!macro && m_addedMacros.contains(id)) {
            macro = new MacroAction();
            macro->setId(id);
            manager->addUserMacro(macro);
        }
        if (!macro) {
            m_macroItems->removeRow(row);
            continue;
        }
        // The cells still hold the unsaved edits, so they are copied into the new object before
        // setMacroRow() links it to the row.
        if (MacroManager::isUserMacro(macro) && !macro->isHidden()) {
            const auto cell = [this, row](int column, int role = Qt::DisplayRole) {
                return m_macroItems->index(row, column).data(role);
            };
            macro->setName(cell(MacroFilterModel::NameColumn).toString());
            macro->setDescription(cell(MacroFilterModel::DescriptionColumn).toString());
            macro->setKeySequence(cell(MacroFilterModel::HotKeyColumn).value<QKeySequence>());
            macro->setScript(cell(MacroFilterModel::ScriptColumn).toString());
            macro->setShown(cell(MacroFilterModel::ShowColumn, Qt::CheckStateRole).toBool());
        }
        m_macroFilter->setMacroRow(row, macro);
    }
    // Hidden flags may differ in the new objects, so the filter has to judge the rows again.
    m_macroFilter->invalidate();
}

// The order matters: the rows are written into the manager before it saves, the id lists are
// cleared once they are used, and loadMacros() then takes a new hot key snapshot, so a later
// discard returns to this save.
void MacrosSettingsPage::save()
{
    MacroManager *manager = macroManager();
    if (!manager)
        return;
    // Stays set until the function returns, which covers the signal emitted at the end: other
    // listeners relink, while this page skips it.
    const QScopedValueRollback<bool> saving(m_saving, true);
    storeRows();
    manager->saveUserMacros();
    // Removals reach the manager only here. Until then discardChanges() can bring the rows back.
    manager->removeMacros(m_removedMacroIds);
    m_removedMacroIds.clear();
    m_addedMacros.clear();
    loadMacros();
    Q_EMIT manager->macrosLoaded();
}

void MacrosSettingsPage::storeRows()
{
    for (int row = m_macroFilter->rowCount() - 1; row >= 0; --row)
        storeRow(row);
}

// Writes one row of the filter model into the manager's object of the same id. When the row links
// that very object, the copies write its own values back and the index is what changes.
void MacrosSettingsPage::storeRow(int row)
{
    MacroManager *manager = macroManager();
    MacroAction *macro = m_macroFilter->macroAt(row);
    if (!macro || !manager)
        return;
    MacroAction *stored = manager->macro(macro->id());
    if (!stored) {
        stored = new MacroAction();
        stored->setId(macro->id());
    }
    // The position among the visible rows, counted from 0: the row numbered 3 in the table gets
    // index 2. Hidden macros take no number and are not stored here.
    stored->setIndex(row);
    stored->setName(macro->name());
    stored->setDescription(macro->description());
    stored->setScript(macro->script());
    stored->setBaseId(macro->baseId());
    stored->setShown(macro->isShown());
    manager->addUserMacro(stored);
}

// Reloads the stored macros, then repairs what the reload does not cover: hot keys come from the
// snapshot and added macros are taken out of the manager. Loading comes last, so the rows and the
// new snapshot see the restored state.
void MacrosSettingsPage::discardChanges()
{
    MacroManager *manager = macroManager();
    if (!manager)
        return;
    manager->reloadMacros();
    // A macro of the snapshot may be gone from the manager by now, so each id is checked before
    // its object is used.
    for (auto it = m_loadedHotKeys.cbegin(); it != m_loadedHotKeys.cend(); ++it) {
        if (manager->contains(it.key()))
            manager->macro(it.key())->setKeySequence(it.value());
    }
    for (const QUuid &id : qAsConst(m_addedMacros))
        manager->removeMacro(id);
    m_addedMacros.clear();
    m_removedMacroIds.clear();
    // The rows of the added macros link deleted objects now.
    loadMacros();
}

// Searches column 0, which holds the uuid text, and stops at the first hit. The search runs over
// the filter model, so a hidden macro is not found either.
void MacrosSettingsPage::selectMacro(const QUuid &id)
{
    const QModelIndexList found = m_macroFilter->match(
        m_macroFilter->index(0, 0), Qt::DisplayRole, id.toString(), 1, Qt::MatchExactly);
    if (found.isEmpty())
        return;
    m_ui->tableMacros->selectRow(found.first().row());
    m_ui->tableMacros->scrollTo(found.first(), QAbstractItemView::EnsureVisible);
}

// The selection follows the moved macro, so repeated clicks carry the same macro further. At the
// end of the table moveMacro() returns an invalid index and the selection stays.
void MacrosSettingsPage::moveCurrentMacro(int step)
{
    const QModelIndex current = m_ui->tableMacros->currentIndex();
    if (!current.isValid())
        return;
    const QModelIndex moved = m_macroFilter->moveMacro(current, step);
    if (moved.isValid())
        m_ui->tableMacros->setCurrentIndex(moved);
}

void MacrosSettingsPage::on_cmdUpMacro_clicked() { moveCurrentMacro(-1); }

void MacrosSettingsPage::on_cmdDownMacro_clicked() { moveCurrentMacro(+1); }

// The limit counts visible rows only: with 99 of them one more is added, with 100 the click does
// nothing.
void MacrosSettingsPage::on_cmdAddMacro_clicked()
{
    MacroManager *manager = macroManager();
    const int rows = m_macroFilter->rowCount();
    if (!manager || rows >= maximumRows)
        return;
    auto *macro = new MacroAction();
    macro->setId(QUuid::createUuid());
    // With 20 macros already marked Show, the new one starts unmarked and the limit holds.
    macro->setShown(m_macroFilter->canShowMore());
    macro->setBaseId(0);
    // Numbered by the row it will take: an empty table gives Macro1, 99 rows give Macro100, which
    // just fills the 8 characters of the name editor.
    macro->setName(tr("Macro%1").arg(rows + 1));
    manager->addUserMacro(macro);
    m_macroFilter->appendMacro(macro);
    // Remembered so that relinkMacros() can make it again and discardChanges() can remove it from
    // the manager.
    m_addedMacros.append(macro->id());
}

void MacrosSettingsPage::on_cmdRemoveMacro_clicked()
{
    QItemSelectionModel *selection = m_ui->tableMacros->selectionModel();
    if (!selection || !selection->hasSelection())
        return;
    // Returns only rows that are selected across all columns, one index for each.
    QModelIndexList rows = selection->selectedRows(MacroFilterModel::IdColumn);
    // Highest row first: with rows 2 and 5 selected, 5 goes first and 2 still names the same
    // macro.
    std::sort(rows.begin(), rows.end(),
        [](const QModelIndex &a, const QModelIndex &b) { return a.row() > b.row(); });
    for (const QModelIndex &index : qAsConst(rows)) {
        m_removedMacroIds.append(index.data().toString());
        m_macroFilter->removeRow(index.row());
    }
}

void MacrosSettingsPage::on_cmdRemoveAllMacros_clicked()
{
    // One row at a time: hidden macros lie between the rows of the table.
    for (int row = m_macroFilter->rowCount() - 1; row >= 0; --row) {
        // The id is read before the row goes, as it cannot be looked up afterwards.
        m_removedMacroIds.append(
            m_macroFilter->index(row, MacroFilterModel::IdColumn).data().toString());
        m_macroFilter->removeRow(row);
    }
}
