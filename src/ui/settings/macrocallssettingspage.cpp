/*
 * Edits the command bindings in two tables: one with a row for each binding, the other with the
 * macros of the current binding. A binding's macros live as comma-joined ids in a hidden cell of
 * its row; making a row current spreads that cell into the macro table, and edits there are joined
 * back into it. Only save() carries the rows to the CommandBindingManager, after which load()
 * rebuilds the page from the manager.
 */
#include "ui/settings/macrocallssettingspage.h"

#include "ui_macrocallssettingspage.h"

#include "gui/guihelpers.h"
#include "scripting/macromanager.h"
#include "services/commandbindingmanager.h"
#include "settings/database/commandbinding.h"
#include "settings/records/macroaction.h"
#include "tools/celldelegates.h"

#include <QHeaderView>
#include <QUuid>

namespace {

// The hidden columns carry the binding's uuid, its macro ids and its stored id. EnableColumn holds
// a cell widget, so its state has to be read from the check box and not from an item's text.
enum BindingColumn { IdColumn, CommandColumn, EnableColumn, MacrosColumn, BaseIdColumn };
enum MacroColumn { MacroIdColumn, MacroNameColumn };

// Marks a binding row that has no stored binding yet.
const QString unstored = QStringLiteral("0");

QTableWidgetItem *centredItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

MacroCallsSettingsPage::MacroCallsSettingsPage(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::MacroCallsSettingsPage>())
{
    m_ui->setupUi(this);
    QTableWidget *bindings = m_ui->tableBindingsCommands;
    QTableWidget *macros = m_ui->tableBindingsMacros;
    markInlineLineEdits({ bindings, macros });
    bindings->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    macros->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    bindings->setColumnHidden(IdColumn, true);
    bindings->setColumnHidden(MacrosColumn, true);
    bindings->setColumnHidden(BaseIdColumn, true);
    macros->setColumnHidden(MacroIdColumn, true);
    bindings->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The macro table follows the current row, which is also the row updateCommandMacros writes
    // to, so the two stay in step.
    connect(bindings->selectionModel(), &QItemSelectionModel::currentChanged, this,
        &MacroCallsSettingsPage::onCommandCurrentChanged);
    setFollowingMacros(true);
}

MacroCallsSettingsPage::~MacroCallsSettingsPage() = default;

// Turns the write-back of macro edits on or off. Qt::UniqueConnection keeps a repeated switch-on
// from running updateCommandMacros twice for one change.
void MacroCallsSettingsPage::setFollowingMacros(bool follow)
{
    QAbstractItemModel *model = m_ui->tableBindingsMacros->model();
    if (follow)
        connect(model, &QAbstractItemModel::dataChanged, this,
            &MacroCallsSettingsPage::updateCommandMacros, Qt::UniqueConnection);
    else
        disconnect(model, &QAbstractItemModel::dataChanged, this,
            &MacroCallsSettingsPage::updateCommandMacros);
}

void MacroCallsSettingsPage::init(QAbstractItemModel *macros)
{
    m_ui->tableBindingsMacros->setItemDelegateForColumn(
        MacroNameColumn, new ComboBoxItemDelegate(this, macros));
    load();
}

void MacroCallsSettingsPage::load()
{
    QTableWidget *table = m_ui->tableBindingsCommands;
    // Dropping the rows also drops edits that were not saved.
    table->setRowCount(0);
    if (CommandBindingManager *manager = CommandBindingManager::instance()) {
        for (const CommandBinding *binding : manager->currentBindings()) {
            appendTableRow(table, [binding](QTableWidget *t, int row) {
                t->setItem(row, IdColumn, new QTableWidgetItem(binding->uuid().toString()));
                t->setItem(row, CommandColumn, centredItem(binding->command()));
                t->setCellWidget(row, EnableColumn, createCenteredCheckBox(binding->isEnabled()));
                t->setItem(row, MacrosColumn,
                    new QTableWidgetItem(CommandBinding::macrosToString(binding->macros())));
                // The stored id tells save() that the row has a binding; an id of 0 would read as
                // unstored.
                t->setItem(row, BaseIdColumn, new QTableWidgetItem(QString::number(binding->id())));
            });
        }
    }
    m_ui->tableBindingsMacros->setRowCount(0);
}

void MacroCallsSettingsPage::onCommandCurrentChanged(const QModelIndex &current)
{
    showBindingMacros(current.isValid() ? current.row() : -1);
}

// A row below 0 means no current binding: the macro panel is emptied and disabled.
void MacroCallsSettingsPage::showBindingMacros(int row)
{
    m_ui->wgtBindingsMacros->setEnabled(row >= 0);
    QTableWidget *macros = m_ui->tableBindingsMacros;
    if (row < 0) {
        macros->setRowCount(0);
        return;
    }
    // The cell "a,b" gives two rows. Without SkipEmptyParts an empty cell would give one row with
    // an empty id.
    const QStringList ids = cellText(m_ui->tableBindingsCommands, row, MacrosColumn)
                                .split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Each setItem sends dataChanged, and updateCommandMacros would then rewrite the binding's
    // cell from a half-filled table: for "a,b" the cell would hold only "a" after the first row.
    setFollowingMacros(false);
    macros->setRowCount(0);
    const MacroManager *manager = macroManager();
    for (const QString &id : ids) {
        // A macro the manager does not know still gets its row, with an empty name, so that its id
        // survives the next write-back.
        const QString name
            = manager && manager->contains(id) ? manager->macroById(id)->name() : QString();
        appendTableRow(macros, [&id, &name](QTableWidget *t, int r) {
            t->setItem(r, MacroIdColumn, new QTableWidgetItem(id));
            t->setItem(r, MacroNameColumn, centredItem(name));
        });
    }
    setFollowingMacros(true);
}

// Joins the macro table's ids, in row order, back into the current binding's hidden cell, from
// which save() takes them.
void MacroCallsSettingsPage::updateCommandMacros()
{
    QTableWidget *bindings = m_ui->tableBindingsCommands;
    const int row = bindings->currentRow();
    if (row < 0)
        return;
    QStringList ids;
    const QTableWidget *macros = m_ui->tableBindingsMacros;
    for (int r = 0; r < macros->rowCount(); ++r) {
        const QString id = cellText(macros, r, MacroIdColumn);
        // A row just added has an empty id and is left out: the ids "a", "" and "b" give "a,b".
        if (!id.isEmpty())
            ids << id;
    }
    if (QTableWidgetItem *item = bindings->item(row, MacrosColumn))
        item->setText(ids.join(QLatin1Char(',')));
    else
        bindings->setItem(row, MacrosColumn, new QTableWidgetItem(ids.join(QLatin1Char(','))));
}

void MacroCallsSettingsPage::moveCurrentBinding(int step)
{
    QTableWidget *table = m_ui->tableBindingsCommands;
    if (table->rowCount() == 0 || table->currentRow() < 0)
        return;
    const bool enabled = isCellCheckBoxChecked(table, table->currentRow(), EnableColumn);
    if (step < 0)
        moveTableRowUp(table);
    else
        moveTableRowDown(table);
    // Moving the items leaves the check box behind: the row gets a new one.
    table->setCellWidget(table->currentRow(), EnableColumn, createCenteredCheckBox(enabled));
}

void MacroCallsSettingsPage::on_cmdBindingsCommandsUp_clicked() { moveCurrentBinding(-1); }

void MacroCallsSettingsPage::on_cmdBindingsCommandsDown_clicked() { moveCurrentBinding(+1); }

void MacroCallsSettingsPage::on_cmdBindingsCommandsAdd_clicked()
{
    appendTableRow(m_ui->tableBindingsCommands, [](QTableWidget *t, int row) {
        // The new uuid only tells the row apart; it is the mark in BaseIdColumn that makes save()
        // create a binding.
        t->setItem(row, IdColumn, new QTableWidgetItem(QUuid::createUuid().toString()));
        t->setItem(row, CommandColumn, centredItem(QString()));
        t->setCellWidget(row, EnableColumn, createCenteredCheckBox(true));
        t->setItem(row, MacrosColumn, new QTableWidgetItem(QString()));
        t->setItem(row, BaseIdColumn, new QTableWidgetItem(unstored));
    });
}

void MacroCallsSettingsPage::on_cmdBindingsCommandsRemove_clicked()
{
    QTableWidget *table = m_ui->tableBindingsCommands;
    const QList<QTableWidgetItem *> selected = table->selectedItems();
    if (selected.isEmpty())
        return;
    // The uuid has to be read before the row and its cells go. The binding itself stays in the
    // manager until save().
    m_removedBindingIds.append(cellText(table, selected.first()->row(), IdColumn));
    removeSelectedTableRows(table);
}

void MacroCallsSettingsPage::on_cmdBindingsMacrosUp_clicked()
{
    if (m_ui->tableBindingsMacros->currentRow() >= 0)
        moveTableRowUp(m_ui->tableBindingsMacros);
}

void MacroCallsSettingsPage::on_cmdBindingsMacrosDown_clicked()
{
    if (m_ui->tableBindingsMacros->currentRow() >= 0)
        moveTableRowDown(m_ui->tableBindingsMacros);
}

void MacroCallsSettingsPage::on_cmdBindingsMacrosAdd_clicked()
{
    appendTableRow(m_ui->tableBindingsMacros, [](QTableWidget *t, int row) {
        t->setItem(row, MacroIdColumn, new QTableWidgetItem(QString()));
        t->setItem(row, MacroNameColumn, centredItem(QString()));
    });
}

void MacroCallsSettingsPage::on_cmdBindingsMacrosRemove_clicked()
{
    removeSelectedTableRows(m_ui->tableBindingsMacros);
    // Removing rows sends rowsRemoved and not dataChanged, so the binding's cell has to be
    // rewritten by hand.
    updateCommandMacros();
}

void MacroCallsSettingsPage::save()
{
    // Without a manager nothing is written, and the edits stay in the tables.
    CommandBindingManager *manager = CommandBindingManager::instance();
    if (!manager)
        return;
    const QTableWidget *table = m_ui->tableBindingsCommands;
    for (int row = 0; row < table->rowCount(); ++row) {
        // A new row's uuid only names the row. A stored row whose binding the
        // manager no longer holds (it reloaded for another controller) is
        // stored anew rather than lost.
        CommandBinding *binding = cellText(table, row, BaseIdColumn) == unstored
            ? nullptr
            : manager->bindingByUuid(QUuid(cellText(table, row, IdColumn)));
        if (!binding)
            binding = new CommandBinding();
        // The row number becomes the binding's index, so the order of the table is what gets
        // stored.
        binding->setIndex(row);
        binding->setCommand(cellText(table, row, CommandColumn));
        binding->setMacros(CommandBinding::macrosFromString(cellText(table, row, MacrosColumn)));
        binding->setEnabled(isCellCheckBoxChecked(table, row, EnableColumn));
        manager->addBinding(binding);
    }
    manager->saveBindings();
    // The removed bindings have no row any more, so the loop above did not reach them; they are
    // deleted by the uuids noted on removal.
    manager->removeBindings(m_removedBindingIds);
    // Emptied so that the next save does not ask for the same removals. The reload then replaces
    // the "0" of new rows; a row that kept it would get a second binding on the next save.
    m_removedBindingIds.clear();
    // The new rows name their stored bindings from now on.
    load();
}
