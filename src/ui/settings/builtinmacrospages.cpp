/*
 * Shows one table of macros for editing and ties each row to a macro object the page owns. Cell
 * edits go through onItemChanged() straight into the objects in m_macroObjects, and save() hands
 * those objects to the manager. A row finds its macro by a raw pointer in its id cell, so rows and
 * objects must be replaced together, as loadMacros() does. When the manager announces a reload,
 * the page reads its table again, or notes it for later while a hold is open. The two subclasses
 * at the end supply the source.
 */
#include "ui/settings/builtinmacrospages.h"

#include "ui_builtinmacrospage.h"

#include "gui/guihelpers.h"
#include "scripting/keysequenceedit.h"
#include "scripting/macromanager.h"
#include "scripting/scriptitemdelegate.h"
#include "settings/database/macrossettings.h"
#include "settings/database/settingsbase.h"
#include "settings/records/macroaction.h"

#include <QHeaderView>
#include <QMessageBox>

namespace {

enum Column { IdColumn, NameColumn, DescriptionColumn, HotKeyColumn, ScriptColumn, BaseIdColumn };

} // namespace

BuiltInMacrosPage::BuiltInMacrosPage(const Source &source, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::BuiltInMacrosPage>())
    , m_source(source)
{
    m_ui->setupUi(this);
    setObjectName(QLatin1String(source.objectName));
    markInlineLineEdits({ m_ui->tableMacros });
    m_ui->tableMacros->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_ui->tableMacros->setColumnHidden(IdColumn, true);
    m_ui->tableMacros->setColumnHidden(BaseIdColumn, true);
    m_ui->tableMacros->setColumnHidden(HotKeyColumn, true);
    m_ui->tableMacros->setItemDelegateForColumn(ScriptColumn, new ScriptItemDelegate(this));
    m_defaultScripts = SettingsBase::defaultScripts(source.resource, source.table);
    // Connects onItemChanged(); the rows come later, with init() or loadMacros().
    setCellsSilently(false);
}

BuiltInMacrosPage::~BuiltInMacrosPage() = default;

// Disconnects just this slot, so the view itself still follows the changes. Qt::UniqueConnection
// keeps a repeated call from connecting twice, which would run the slot twice for one edit.
void BuiltInMacrosPage::setCellsSilently(bool silent)
{
    if (silent)
        disconnect(
            m_ui->tableMacros, &QTableWidget::itemChanged, this, &BuiltInMacrosPage::onItemChanged);
    else
        connect(m_ui->tableMacros, &QTableWidget::itemChanged, this,
            &BuiltInMacrosPage::onItemChanged, Qt::UniqueConnection);
}

void BuiltInMacrosPage::init()
{
    followManager();
    loadMacros();
}

void BuiltInMacrosPage::followManager()
{
    // m_following is set once a manager is there, so an init() that found none can be repeated,
    // and a further one does not connect again.
    MacroManager *manager = macroManager();
    if (m_following || !manager)
        return;
    m_following = true;
    connect(manager, &MacroManager::macrosLoaded, this, [this] {
        if (m_holds > 0)
            m_reloadSkipped = true;
        else
            loadMacros();
    });
}

void BuiltInMacrosPage::loadMacros()
{
    // The slot is off because filling cells would otherwise call onItemChanged(). The rows go
    // before the objects: assigning m_macroObjects deletes the old macros, whose addresses the id
    // cells hold.
    setCellsSilently(true);
    m_ui->tableMacros->setRowCount(0);
    m_macroObjects = m_source.load();
    for (const std::unique_ptr<MacroAction> &macro : m_macroObjects)
        addMacroRow(macro.get());
    setCellsSilently(false);
}

void BuiltInMacrosPage::save()
{
    QList<MacroAction *> macros;
    for (const std::unique_ptr<MacroAction> &macro : m_macroObjects)
        macros << macro.get();
    // Without a manager nothing is stored, and reading the table again drops the edits.
    if (MacroManager *manager = macroManager())
        (manager->*m_source.store)(macros);
    else
        loadMacros();
}

void BuiltInMacrosPage::holdReloads() { ++m_holds; }

void BuiltInMacrosPage::releaseReloads()
{
    // Holds nest: after two holds the first release lowers the count to 1 and returns, and the
    // second may reload. A release without a hold is ignored, so the count does not fall below 0.
    // However many reloads were skipped, one load makes up for them.
    if (m_holds == 0 || --m_holds > 0)
        return;
    if (m_reloadSkipped) {
        m_reloadSkipped = false;
        loadMacros();
    }
}

void BuiltInMacrosPage::addMacroRow(MacroAction *macro)
{
    QTableWidget *table = m_ui->tableMacros;
    const int row = table->rowCount();
    table->insertRow(row);

    auto *id = new QTableWidgetItem(macro->id().toString());
    // The link that macroOfRow() reads back; it is valid as long as m_macroObjects holds the
    // macro.
    id->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quint64>(macro)));
    table->setItem(row, IdColumn, id);
    auto *name = new QTableWidgetItem(macro->name());
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    table->setItem(row, NameColumn, name);
    auto *description = new QTableWidgetItem(macro->description());
    table->setItem(row, DescriptionColumn, description);

    auto *keys = new KeySequenceEdit(table);
    keys->applyKeySequence(macro->keySequence());
    table->setCellWidget(row, HotKeyColumn, keys);
    // Bound to the macro as context: a reload deletes the macro before the
    // view gets round to deleting the editor.
    connect(keys, &KeySequenceEdit::complite, macro, [macro, keys] {
        // A sequence that is not accepted is replaced in the editor by the macro's own, so the two
        // do not drift apart.
        if (keys->isAccepted())
            macro->setKeySequence(keys->keySequence());
        else
            keys->applyKeySequence(macro->keySequence());
    });

    table->setItem(row, ScriptColumn, new QTableWidgetItem(macro->script()));
    table->setItem(row, BaseIdColumn, new QTableWidgetItem(QString::number(macro->baseId())));
    name->setTextAlignment(Qt::AlignCenter);
    description->setTextAlignment(Qt::AlignCenter);
}

// Returns null for a row without an id item or a link, and the callers then leave the macros
// alone.
MacroAction *BuiltInMacrosPage::macroOfRow(int row) const
{
    const QTableWidgetItem *id = m_ui->tableMacros->item(row, IdColumn);
    if (!id)
        return nullptr;
    const QVariant link = id->data(Qt::UserRole);
    if (!link.isValid() || !link.canConvert<quint64>())
        return nullptr;
    return reinterpret_cast<MacroAction *>(link.value<quint64>());
}

// Changes made by code would arrive here too, which is why loading and restoring turn the slot off
// through setCellsSilently().
void BuiltInMacrosPage::onItemChanged(QTableWidgetItem *item)
{
    if (!item || item->tableWidget() != m_ui->tableMacros)
        return;
    MacroAction *macro = macroOfRow(item->row());
    if (!macro)
        return;
    switch (item->column()) {
    case NameColumn:
        macro->setName(item->text());
        break;
    case DescriptionColumn:
        macro->setDescription(item->text());
        break;
    case ScriptColumn:
        macro->setScript(item->text());
        break;
    default:
        break;
    }
}

void BuiltInMacrosPage::on_cmdRestoreMacros_clicked()
{
    QTableWidget *table = m_ui->tableMacros;
    const int row = table->currentRow();
    if (row < 0) {
        QMessageBox::information(
            this, QString(), tr("Please select macro you would like to restore"), QMessageBox::Ok);
        return;
    }
    const QString name
        = table->item(row, NameColumn) ? table->item(row, NameColumn)->text() : QString();
    const QMessageBox::StandardButton answer = QMessageBox::question(this, QString(),
        tr("Are you sure you want to restore default code of \"%1\" macro?").arg(name),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
    if (answer != QMessageBox::Ok)
        return;
    const QString id = table->item(row, IdColumn) ? table->item(row, IdColumn)->text() : QString();
    const auto found = m_defaultScripts.constFind(id);
    // Only macros the system wrote itself have shipped code; an empty script
    // would wipe the operator's.
    if (found == m_defaultScripts.constEnd()) {
        QMessageBox::information(this, QString(),
            tr("There is no default code for \"%1\" macro; it stays as it is.").arg(name),
            QMessageBox::Ok);
        return;
    }
    // The macro is set directly and the cell is changed with the slot off, so the script is not
    // written to the macro twice. It reaches the database with the next save().
    if (MacroAction *macro = macroOfRow(row))
        macro->setScript(*found);
    setCellsSilently(true);
    if (QTableWidgetItem *script = table->item(row, ScriptColumn))
        script->setText(*found);
    setCellsSilently(false);
}

// The loader is a lambda without captures, so it converts to the plain function pointer in Source.
// The last member is the manager's method that save() calls.
ProbeMacrosSettingsPage::ProbeMacrosSettingsPage(QWidget *parent)
    : BuiltInMacrosPage(
        { "ProbeMacrosSettingsPage", QStringLiteral("probe_macros"),
            QStringLiteral(":/scripts/probe_macros.txt"),
            [] { return MacrosSettings().loadProbeMacros(); }, &MacroManager::saveProbeMacros },
        parent)
{ }

ToolChangeMacrosSettingsPage::ToolChangeMacrosSettingsPage(QWidget *parent)
    : BuiltInMacrosPage({ "ToolChangeMacrosSettingsPage", QStringLiteral("tc_macros"),
                            QStringLiteral(":/scripts/tool_chnage_macros.txt"),
                            [] { return MacrosSettings().loadToolChangeMacros(); },
                            &MacroManager::saveToolChangeMacros },
        parent)
{ }
