/*
 * Edits the background tasks as table rows. load() fills the rows from the controller's list, the
 * add and remove slots change them, and save() builds a new list from the rows, writes it to the
 * database and hands it to the controller. The hidden id column ties a row to its stored record,
 * and m_removedIds collects the records whose rows are gone.
 */
#include "backgroundtaskssettingswidget.h"

#include "controller/backgroundtaskattributes.h"
#include "controller/controller.h"
#include "frequencydelegate.h"
#include "gui/checkboxdelegate.h"
#include "gui/comboboxdelegate.h"
#include "gui/guihelpers.h"
#include "scripting/macromanager.h"
#include "services/mainproviderinheritable.h"
#include "settings/database/backgroundtaskssettings.h"
#include "settings/records/macroaction.h"
#include "ui_backgroundtaskssettingswidget.h"

#include <QHeaderView>
#include <QTableWidgetItem>

using controller::BackgroundTaskAttributes;
using controller::BackgroundTaskList;

namespace {

// Marks a row that has no database record yet, so removeRow() does not remember it for deletion.
constexpr int newTaskId = -1;
constexpr int headerSectionWidth = 220;
const QString newTaskFrequency = QStringLiteral("10");

// A QTableWidgetItem keeps one value for EditRole and DisplayRole, so what is written under
// EditRole can be read back under DisplayRole in save() and removeRow().
QTableWidgetItem *itemWith(int role, const QVariant &value)
{
    auto *item = new QTableWidgetItem;
    item->setData(role, value);
    return item;
}

// Falls back to the id text when there is no manager or it does not know the macro, so the row
// still shows what it refers to.
QString macroName(const QString &id)
{
    MacroManager *macros = MacroManager::instance();
    if (macros && macros->contains(id)) {
        if (const MacroAction *macro = macros->macroById(id))
            return macro->name();
    }
    return id;
}

} // namespace

BackgroundTasksSettingsWidget::BackgroundTasksSettingsWidget(QWidget *parent)
    : QWidget(parent)
    , Postable(this)
    , m_ui(std::make_unique<Ui::BackgroundTasksSettingsWidget>())
{
    m_ui->setupUi(this);
    QTableWidget *table = m_ui->table;
    markInlineLineEdits({ table });
    m_macroDelegate = new ComboBoxDelegate(table);
    table->setItemDelegateForColumn(MacroColumn, m_macroDelegate);
    table->hideColumn(IdColumn);
    table->setItemDelegateForColumn(EnabledColumn, new CheckBoxDelegate(table));
    table->setItemDelegateForColumn(FrequencyColumn, new FrequencyDelegate(table));
    table->horizontalHeader()->setDefaultSectionSize(headerSectionWidth);
    // Comes last, because load() fills the macro delegate through refreshMacroList() and needs it
    // to exist.
    load();
}

BackgroundTasksSettingsWidget::~BackgroundTasksSettingsWidget() = default;

void BackgroundTasksSettingsWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Macros made or renamed on the other pages of the open dialog are
    // offered from the next turn on.
    post([this] { refreshMacroList(); });
}

void BackgroundTasksSettingsWidget::refreshMacroList()
{
    ComboBoxDelegate::Items items;
    if (MacroManager *macros = MacroManager::instance()) {
        const QList<MacroAction *> selectable = macros->selectableMacros();
        for (const MacroAction *macro : selectable)
            items.append({ macro->name(), macro->id().toString() });
    }
    m_macroDelegate->setItems(items);
}

// Appends to the table without clearing it; the constructor makes the one call. Without a
// controller the table stays empty.
void BackgroundTasksSettingsWidget::load()
{
    refreshMacroList();
    controller::Controller *cnc = MainProviderInheritable::controller();
    if (!cnc)
        return;
    QTableWidget *table = m_ui->table;
    const BackgroundTaskList &tasks = cnc->backgroundTasks();
    for (const BackgroundTaskAttributes &task : tasks) {
        const int row = table->rowCount();
        table->insertRow(row);
        const QString id = task.uuid.value();
        QTableWidgetItem *macro = itemWith(Qt::EditRole, macroName(id));
        // The cell shows the name but carries the id under UserRole. save() reads the id, so
        // renaming a macro does not break the link.
        macro->setData(Qt::UserRole, id);
        table->setItem(row, MacroColumn, macro);
        table->setItem(row, IdColumn, itemWith(Qt::EditRole, task.id.value()));
        table->setItem(
            row, FrequencyColumn, itemWith(Qt::EditRole, QString::number(task.frequency.value())));
        table->setItem(row, DescriptionColumn, itemWith(Qt::EditRole, task.description.value()));
        table->setItem(row, EnabledColumn, itemWith(Qt::CheckStateRole, task.enabled.value()));
    }
}

void BackgroundTasksSettingsWidget::on_cmdAdd_clicked()
{
    QTableWidget *table = m_ui->table;
    const int row = table->rowCount();
    table->insertRow(row);
    const ComboBoxDelegate::Items &items = m_macroDelegate->items();
    // With no selectable macro the cell stays without an item, and save() reads an empty id for
    // it.
    if (!items.isEmpty()) {
        QTableWidgetItem *macro = itemWith(Qt::EditRole, items.first().first);
        macro->setData(Qt::UserRole, items.first().second);
        table->setItem(row, MacroColumn, macro);
    }
    table->setItem(row, IdColumn, itemWith(Qt::EditRole, newTaskId));
    table->setItem(row, FrequencyColumn, itemWith(Qt::EditRole, newTaskFrequency));
    table->setItem(row, DescriptionColumn, itemWith(Qt::EditRole, QString()));
    table->setItem(row, EnabledColumn, itemWith(Qt::CheckStateRole, true));
}

void BackgroundTasksSettingsWidget::on_cmdRemove_clicked()
{
    const QList<QTableWidgetSelectionRange> ranges = m_ui->table->selectedRanges();
    for (auto range = ranges.crbegin(); range != ranges.crend(); ++range) {
        // Within a range the rows go from the bottom up, because removing a row shifts those below
        // it: for rows 2 to 4 it removes 4, 3 and 2, and the remaining indexes stay right.
        for (int row = range->bottomRow(); row >= range->topRow(); --row)
            removeRow(row);
    }
}

void BackgroundTasksSettingsWidget::on_cmdRemoveAll_clicked()
{
    for (int row = m_ui->table->rowCount() - 1; row >= 0; --row)
        removeRow(row);
}

void BackgroundTasksSettingsWidget::removeRow(int row)
{
    // Read before the table's removeRow(), which deletes the cells. A missing id item counts as a
    // new row.
    const QTableWidgetItem *id = m_ui->table->item(row, IdColumn);
    const int taskId = id ? id->data(Qt::DisplayRole).toInt() : newTaskId;
    if (taskId != newTaskId)
        m_removedIds.append(taskId);
    m_ui->table->removeRow(row);
}

void BackgroundTasksSettingsWidget::save()
{
    const QTableWidget *table = m_ui->table;
    // A cell without an item gives an invalid QVariant, which the conversions in the loop turn
    // into 0, false or an empty string.
    const auto data = [table](int row, int column, int role) {
        const QTableWidgetItem *item = table->item(row, column);
        return item ? item->data(role) : QVariant();
    };
    BackgroundTaskList tasks;
    for (int row = 0; row < table->rowCount(); ++row) {
        BackgroundTaskAttributes task;
        task.id.setValue(data(row, IdColumn, Qt::DisplayRole).toInt());
        task.uuid.setValue(data(row, MacroColumn, Qt::UserRole).toString());
        task.enabled.setValue(data(row, EnabledColumn, Qt::CheckStateRole).toBool());
        // Text that is no number runs the task never rather than failing.
        task.frequency.setValue(data(row, FrequencyColumn, Qt::DisplayRole).toString().toInt());
        task.description.setValue(data(row, DescriptionColumn, Qt::DisplayRole).toString());
        tasks.append(task);
    }
    // Goes first, since it fills in the ids of new tasks, which the rows and the controller then
    // take over.
    BackgroundTasksSettings().save(tasks, m_removedIds);
    // The rows take the ids the new ones got, so that saving again updates
    // them instead of inserting them a second time.
    for (int row = 0; row < tasks.size(); ++row) {
        // The list has one entry per row in row order, so the index fits both. A new row stored as
        // 12 changes from -1 to 12, and removing it later puts 12 into m_removedIds.
        if (QTableWidgetItem *id = m_ui->table->item(row, IdColumn))
            id->setData(Qt::EditRole, tasks.at(row).id.value());
    }
    if (controller::Controller *cnc = MainProviderInheritable::controller())
        cnc->setBackgroundTasks(tasks);
    // Cleared once they have been handed over, so another save does not ask for the same deletions
    // again.
    m_removedIds.clear();
}
