/*
 * Fills the dialog with one table per action group from a private registry and writes each change
 * back to that copy as it happens. A row carries a pointer to its holder in its check item, and a
 * key editor carries one in a property, so the handlers know what to change without any lookup
 * table. The flag handler is connected only after a table is filled. The registry passed in is
 * touched just once, when OK applies the copy; closing the dialog any other way drops the edits
 * with the dialog.
 */
#include "scripting/frmhotkeys.h"

#include "gui/checkboxdelegate.h"
#include "input/hotkey/action.h"
#include "input/hotkey/actions.h"
#include "input/hotkey/actionsgroup.h"
#include "input/hotkey/modifierhotkeys.h"
#include "scripting/keysequenceedit.h"
#include "settings/windowgeometrymanager.h"

#include "ui_frmhotkeys.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace hotkey {

namespace {

// Column 0 keeps the row's holder under this role, beside its check state.
constexpr int holderRole = Qt::UserRole;
// Property on a key editor that points at its action. Modifier rows have no key editor, so
// restoreDefaults resets only their active flag.
const char actionProperty[] = "action";

HotKeysHolder *holderOf(const QModelIndex &index)
{
    // A void pointer must be cast back to the type it was stored from, and addRow stores a
    // HotKeysHolder pointer.
    return static_cast<HotKeysHolder *>(index.data(holderRole).value<void *>());
}

} // namespace

frmHotKeys::frmHotKeys(Actions *actions, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::frmHotKeys>())
    , m_actions(actions)
    , m_edited(std::make_unique<Actions>())
{
    // Keys that only hold their combinations: nothing fires while editing.
    m_edited->init(nullptr);
    ui->setupUi(this);
    buildTables();
    // button() returns null for a button the box lacks, so the form has to provide both Restore
    // Defaults and OK.
    connect(ui->buttonBox->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
        &frmHotKeys::restoreDefaults);
    connect(ui->buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
        &frmHotKeys::applyChanges);
    if (WindowGeometryManager *geometry = WindowGeometryManager::instance())
        geometry->manage(this);
}

frmHotKeys::~frmHotKeys() = default;

void frmHotKeys::install()
{
    // The lambda captures nothing, so it does not depend on the lifetime of any editor made
    // earlier.
    Actions::setEditorCreator(
        [](Actions *actions, QWidget *parent) { return new frmHotKeys(actions, parent); });
}

void frmHotKeys::buildTables()
{
    QList<QTableWidget *> tables;
    for (const ActionsGroup *group : m_edited->groups()) {
        auto *label = new QLabel(group->text(), ui->scrollAreaWidgetContents);
        QFont bold = label->font();
        bold.setWeight(QFont::Bold);
        label->setFont(bold);
        ui->verticalLayout->addWidget(label);
        QTableWidget *table = buildTable(group);
        ui->verticalLayout->addWidget(table);
        tables << table;
    }
    // The texts line up from table to table.
    int width = 0;
    // buildTable has already fitted each column to its contents. Text columns of 80, 120 and 95
    // pixels all become 120 wide.
    for (const QTableWidget *table : qAsConst(tables))
        width = qMax(width, table->columnWidth(1));
    for (QTableWidget *table : qAsConst(tables))
        table->setColumnWidth(1, width);
}

QTableWidget *frmHotKeys::buildTable(const ActionsGroup *group)
{
    // The columns are the active flag, the text and the cell widget. The table starts without rows
    // because addRow appends them one at a time.
    auto *table = new QTableWidget(0, 3, ui->scrollAreaWidgetContents);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A view does not take ownership of its delegate, so the table is made its parent to delete
    // it.
    table->setItemDelegateForColumn(0, new CheckBoxDelegate(table));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);

    for (Action *action : group->actions()) {
        auto *editor = new KeySequenceEdit(table);
        // Searching the edited copy makes the check see combinations changed in this dialog but
        // not yet applied.
        editor->setActions(m_edited.get());
        editor->setProperty(actionProperty, QVariant::fromValue<void *>(action));
        // A refused edit shows what the copy holds now: what OK would store.
        connect(editor, &KeySequenceEdit::complite, this, [editor, action] {
            if (editor->isAccepted())
                action->setKeySequence(editor->keySequence());
            else
                editor->applyKeySequence(action->keySequence());
        });
        // This first call makes the stored combinations the editor's own. Without it the action's
        // present keys could be reported as taken by the action itself.
        editor->applyKeySequence(action->keySequence());
        addRow(table, action, editor);
    }
    for (ModifierHotkeys *modifier : group->findChildren<ModifierHotkeys *>()) {
        auto *cell = new QWidget(table);
        auto *layout = new QHBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(modifier->modifier() + QLatin1String(" + Key "), cell);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(label);
        addRow(table, modifier, cell);
    }

    // The padding is set before the columns are measured so that their widths can allow for it.
    table->setStyleSheet(QStringLiteral("QTableWidget::item { padding:  2px }"));
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->resizeColumnsToContents();
    // The dialog scrolls, never a table.
    int height = table->horizontalHeader()->height() + 1;
    for (int row = 0; row < table->rowCount(); ++row)
        height += table->rowHeight(row);
    // Equal minimum and maximum fix the height. With a header height of 24 and three rows of 30,
    // it is 24 + 1 + 90 = 115.
    table->setMinimumHeight(height);
    table->setMaximumHeight(height);
    // Connected after the rows exist, so filling in the initial flags does not call setActive on
    // the holders.
    connect(table->model(), &QAbstractItemModel::dataChanged, this, &frmHotKeys::activeFlagChanged);
    return table;
}

void frmHotKeys::addRow(QTableWidget *table, HotKeysHolder *holder, QWidget *cell)
{
    const int row = table->rowCount();
    table->insertRow(row);
    auto *flag = new QTableWidgetItem;
    flag->setData(holderRole, QVariant::fromValue<void *>(holder));
    // The state goes in as a bool, and activeFlagChanged reads it with toBool, where any non-zero
    // number also means active.
    flag->setData(Qt::CheckStateRole, holder->isActive());
    if (!holder->isEditable() || !holder->canDeactivate())
        flag->setFlags(flag->flags() & ~Qt::ItemIsUserCheckable);
    table->setItem(row, 0, flag);
    table->setItem(row, 1, new QTableWidgetItem(holder->text()));
    table->setCellWidget(row, 2, cell);
    cell->setEnabled(holder->isEditable());
}

void frmHotKeys::activeFlagChanged(
    const QModelIndex &topLeft, const QModelIndex &, const QVector<int> &roles)
{
    // Changes to texts and other roles arrive here too. Reading topLeft alone relies on each
    // signal covering one cell, as a change to a single item does.
    if (!roles.contains(Qt::CheckStateRole) || topLeft.column() != 0)
        return;
    if (HotKeysHolder *holder = holderOf(topLeft))
        holder->setActive(topLeft.data(Qt::CheckStateRole).toBool());
}

void frmHotKeys::restoreDefaults()
{
    for (KeySequenceEdit *editor : findChildren<KeySequenceEdit *>()) {
        auto *holder
            = static_cast<HotKeysHolder *>(editor->property(actionProperty).value<void *>());
        if (!holder)
            continue;
        const QKeySequence defaults(holder->defaultKeys(), QKeySequence::NativeText);
        // Setting the sequence from code emits no complite, so the holder has to be written
        // separately. The taken-key check does not run either.
        editor->setKeySequence(defaults);
        holder->setKeySequence(defaults);
    }
    for (QTableWidget *table : findChildren<QTableWidget *>()) {
        // Going through the model emits dataChanged, so activeFlagChanged passes the new flag on
        // to the holder. Modifier rows are covered as well.
        for (int row = 0; row < table->rowCount(); ++row)
            table->model()->setData(table->model()->index(row, 0), true, Qt::CheckStateRole);
    }
}

void frmHotKeys::applyChanges()
{
    // Without a registry to write to, OK leaves the edits in the copy, which goes with the dialog.
    if (m_actions)
        m_actions->apply(*m_edited);
}

} // namespace hotkey
