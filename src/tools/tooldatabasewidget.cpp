/*
 * Shows the stored tools in a table, collects the operator's edits and writes them back on Apply.
 * Edits change only the model and set the page's unsaved mark; the ids of stored tools that were
 * removed are kept aside until they can be deleted. Applying runs in a fixed order: storeTable
 * writes the rows and removals, syncControllerTools compares the holders with the controller's
 * reported table, and load reads everything back. A failed store stops the sequence before the
 * controller is touched.
 */
#include "tools/tooldatabasewidget.h"

#include "controller/cncgrblparams.h"
#include "controller/cncinfo.h"
#include "services/mainproviderinheritable.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/database/tooldbentry.h"
#include "settings/database/toolholderentry.h"
#include "tools/celldelegates.h"
#include "tools/itoolshost.h"
#include "tools/tooldatabasemodel.h"
#include "tools/toolslots.h"
#include "ui_tooldatabasewidget.h"

#include <QDebug>
#include <QHeaderView>
#include <QMessageBox>
#include <QScrollBar>

#include <algorithm>

ToolDatabaseWidget::ToolDatabaseWidget(IToolsHost *mainWindow, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ToolDatabaseWidget>())
    , m_model(new ToolDatabaseModel(this))
    , m_mainWindow(mainWindow)
{
    m_ui->setupUi(this);
    QTableView *table = m_ui->tableWidget;
    table->horizontalHeader()->setStretchLastSection(true);
    table->setModel(m_model);

    connect(m_ui->addButton, &QPushButton::clicked, this, &ToolDatabaseWidget::onAddButtonClicked);
    connect(m_ui->deleteButton, &QPushButton::clicked, this,
        &ToolDatabaseWidget::onDeleteButtonClicked);
    connect(m_ui->deleteAllButton, &QPushButton::clicked, this,
        &ToolDatabaseWidget::onDeleteAllButtonClicked);
    connect(
        m_ui->applyButton, &QPushButton::clicked, this, &ToolDatabaseWidget::onApplyButtonClicked);
    // These connections must exist before anything is edited, since the page's own mark, not the
    // model's dirty flag, decides whether apply does anything.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ToolDatabaseWidget::onDataChanged);
    // A change of the rows the model makes on its own counts as well.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ToolDatabaseWidget::markDirty);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ToolDatabaseWidget::markDirty);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ToolDatabaseWidget::markDirty);

    // Columns 1, 2 and 3 are length, radius and measured length in the model's column order;
    // moving a column there means changing these numbers. Only the measured length is given a
    // range that goes below zero.
    table->setItemDelegateForColumn(1, new DoubleSpinBoxDelegate(table, 0, 10000));
    table->setItemDelegateForColumn(2, new DoubleSpinBoxDelegate(table, 0, 10000));
    table->setItemDelegateForColumn(3, new DoubleSpinBoxDelegate(table, -10000, 10000));
    load();
}

ToolDatabaseWidget::~ToolDatabaseWidget() = default;

void ToolDatabaseWidget::load()
{
    const QList<ToolDbEntry> tools = ToolDbEntry::selectAll();
    m_model->clear();
    m_model->setEntries(tools);
    m_ui->tableWidget->resizeColumnsToContents();
    // Must come last: clear and setEntries each reset the model, and every reset sets the mark
    // through markDirty.
    m_dirty = false;
}

void ToolDatabaseWidget::onAddButtonClicked()
{
    // The new number is one above the highest in the table, so gaps are not reused: with tools 1,
    // 2 and 7 the next is 8, and an empty table starts at 1. The new entry has id 0, which marks
    // it as not stored yet.
    int highest = 0;
    for (const ToolDbEntry &tool : m_model->entries())
        highest = std::max(highest, tool.toolNo());
    m_model->appendEntry(ToolDbEntry(0, highest + 1, 0, 0, 0, QString()));
    QTableView *table = m_ui->tableWidget;
    table->scrollToBottom();
    markDirty();
    table->selectRow(m_model->rowCount() - 1);
    table->edit(table->currentIndex());
}

void ToolDatabaseWidget::onDeleteButtonClicked()
{
    const QModelIndexList selected = m_ui->tableWidget->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        QMessageBox::warning(
            this, tr("Attention"), tr("Select the row to delete"), QMessageBox::Ok);
        return;
    }
    // Only the first selected row is deleted, even when several are selected.
    const int row = selected.first().row();
    // Copied before the removal, because the number is needed for the question and the id
    // afterwards, when the row is gone.
    const ToolDbEntry entry = m_model->entryAt(row);
    if (QMessageBox::question(this, tr("Confirmation"),
            tr("Are you sure you want to delete tool %1?").arg(entry.toolNo()),
            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    m_model->removeEntry(row);
    // A row with id 0 was never stored, so there is nothing to delete from the database for it.
    if (entry.id() != 0)
        m_removedIds << entry.id();
    markDirty();
}

void ToolDatabaseWidget::onDeleteAllButtonClicked()
{
    if (QMessageBox::critical(this, tr("Confirmation"),
            tr("Are you sure you want to clear the database?"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Remembered as Remove does: rows added afterwards must not bring the
    // cleared ones back.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        // The ids have to be collected before the model is cleared; new rows with id 0 are passed
        // over.
        if (const int id = m_model->idAt(row))
            m_removedIds << id;
    }
    m_model->clear();
    markDirty();
}

void ToolDatabaseWidget::onApplyButtonClicked()
{
    if (m_dirty)
        apply();
}

void ToolDatabaseWidget::onDataChanged(const QModelIndex &, const QModelIndex &) { markDirty(); }

bool ToolDatabaseWidget::apply()
{
    // Nothing to store counts as success, so a caller can treat false as a real failure.
    if (!m_dirty)
        return true;
    // Stored first and sent after: the controller learns nothing the
    // database does not hold.
    if (!storeTable()) {
        QMessageBox::critical(this, tr("Tool database"),
            tr("The changes could not be stored in the database. The table keeps them, and "
               "nothing was sent to the controller."),
            QMessageBox::Ok);
        return false;
    }
    syncControllerTools();
    m_dirty = false;
    // Reloading replaces the edited rows with what the database now holds, and the signal follows
    // so that its receivers find the page already clean.
    load();
    Q_EMIT updateToolChangeSettings();
    return true;
}

bool ToolDatabaseWidget::storeTable()
{
    SettingsBase *database = applicationDatabase();
    if (!database)
        return false;
    // A copy of the rows as they stand now; the keys of insertedIds are positions in this list and
    // match the table rows.
    const QList<ToolDbEntry> tools = m_model->entries();
    // The new rows' ids by table row, given to the table only once every
    // write is stored: a refused one takes the earlier rows back.
    QMap<int, int> insertedIds;
    // The callback's result tells the database whether all writes went through. On false neither
    // the row ids nor the removal list change, so the next Apply can try the same work again.
    const bool stored = database->storeAllOrNothing(
        [&] { return writeTable(tools, m_removedIds, &insertedIds); });
    if (!stored)
        return false;
    for (auto it = insertedIds.cbegin(); it != insertedIds.cend(); ++it)
        m_model->setRowId(it.key(), it.value());
    // Cleared only after success, since a failed attempt still needs these ids.
    m_removedIds.clear();
    return true;
}

bool ToolDatabaseWidget::writeTable(
    const QList<ToolDbEntry> &tools, const QList<int> &removedIds, QMap<int, int> *insertedIds)
{
    // An empty table means no tool is to remain, so one statement deletes them all and the removal
    // list is not needed.
    if (tools.isEmpty()) {
        if (!ToolDbEntry::deleteAll()) {
            qWarning() << "Tool database: the tools could not be deleted";
            return false;
        }
        return true;
    }
    for (int row = 0; row < tools.size(); ++row) {
        const ToolDbEntry &tool = tools.at(row);
        // The returned id is 0 on failure. For rows with ids 4 and 0, where the second is stored
        // under id 9, insertedIds ends up holding only row 1 with 9.
        const int saved = ToolDbEntry::save(tool);
        if (saved == 0) {
            qWarning() << "Tool database: tool" << tool.toolNo() << "could not be stored";
            return false;
        }
        if (tool.id() == 0)
            insertedIds->insert(row, saved);
    }
    // Removals must be carried out one by one here, because saving the remaining rows does not
    // touch the tools that left the table.
    for (const int id : removedIds) {
        if (!deleteTool(id)) {
            qWarning() << "Tool database: the removed tool of id" << id << "could not be deleted";
            return false;
        }
    }
    return true;
}

bool ToolDatabaseWidget::deleteTool(int id)
{
    if (ToolDbEntry::deleteById(id))
        return true;
    // A tool deleted elsewhere meanwhile is gone as asked; only a statement
    // the database refused is a failure.
    const SettingsBase *database = applicationDatabase();
    // With no database there is no error to consult, so the deletion counts as failed.
    return database && !database->lastError().isValid();
}

void ToolDatabaseWidget::syncControllerTools()
{
    // Without a host the count is 0 and the method returns below, which is why m_mainWindow can be
    // used unchecked in the loop.
    const int toolCount = m_mainWindow ? m_mainWindow->cncToolCount() : 0;
    const controller::CncInfo *info = MainProviderInheritable::cncInfo();
    const controller::CncGrblParams *table = MainProviderInheritable::cncGrblParams();
    if (toolCount <= 0 || !info || !table)
        return;
    for (const ToolHolderEntry &holder :
        ToolHolderEntry::selectByController(info->controllerId())) {
        // Slots count from 1 and 0 means the holder has none, while the reported table counts from
        // 0: slot 3 is read with toolAt(2). A holder without a slot or without a reported entry is
        // skipped.
        const int slot = toolslots::slotOf(holder, toolCount);
        const controller::CncGrblParams::ToolEntry *reported
            = slot != 0 ? table->toolAt(slot - 1) : nullptr;
        if (!reported)
            continue;
        // A holder with no linked database tool is sent with radius 0, whatever radius it carries.
        const double radius = holder.toolDbId() != 0 ? holder.radius() : 0.0;
        // The comparison is exact, and equal values are skipped so that only slots that differ are
        // written.
        if (reported->length == holder.measuredLength() && reported->radius == radius)
            continue;
        // The linked tool's number is preferred; a holder without one goes by its own number.
        const int tool = holder.toolDbNo() != 0 ? holder.toolDbNo() : holder.holderNo();
        m_mainWindow->setCncTool(slot, holder.measuredLength(), radius, tool);
    }
}
