/*
 * Shows a list of macros as grid rows, each a selector with a remove button, and converts it from
 * and to comma-separated ids. The grid is the only store: reading the ids walks its selectors, so
 * a user's choice counts at once. Setting ids appends to the rows already there, so call clear
 * first to replace them.
 */
#include "macrolistwidget.h"

#include "gui/thememanager.h"
#include "macromanager.h"
#include "settings/records/macroaction.h"
#include "ui_macrolistwidget.h"

#include <QComboBox>
#include <QIcon>
#include <QPointer>
#include <QToolButton>

namespace {

// Next free grid row, kept on the layout. Removing a row does not lower it, so a new row cannot
// land on one still in use.
const char rowsCountProperty[] = "rows_count";
const QLatin1Char idSeparator(',');

} // namespace

MacroListWidget::MacroListWidget(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::MacroListWidget>())
{
    ui->setupUi(this);
    ui->macroGrid->setProperty(rowsCountProperty, 0);
}

MacroListWidget::~MacroListWidget() = default;

void MacroListWidget::setMacroIdList(const QStringList &ids)
{
    const MacroManager *macros = macroManager();
    if (!macros)
        return;
    for (const QString &id : ids) {
        // Ids the manager does not know get no row, so they are absent when the list is read back.
        if (macros->contains(id))
            addRow(id);
    }
}

void MacroListWidget::setMacroIds(const QString &ids) { setMacroIdList(ids.split(idSeparator)); }

QStringList MacroListWidget::macroIdList() const
{
    QStringList ids;
    for (int i = 0; i < ui->macroGrid->count(); ++i) {
        auto *combo = qobject_cast<QComboBox *>(ui->macroGrid->itemAt(i)->widget());
        // The name has to match the one addRow sets, and it is how selectors are told from the
        // remove buttons.
        if (combo && combo->objectName() == QLatin1String("macro_cb"))
            ids << combo->currentData().toString();
    }
    return ids;
}

QString MacroListWidget::macroIds() const { return macroIdList().join(idSeparator); }

void MacroListWidget::clear()
{
    ui->macroGrid->setProperty(rowsCountProperty, 0);
    // takeAt shifts the remaining items down, so index 0 is taken until it returns null.
    while (QLayoutItem *item = ui->macroGrid->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        // The caller owns an item once it is taken, and deleting it does not delete its widget,
        // which is why that is released separately.
        delete item;
    }
}

void MacroListWidget::on_addMacro_clicked() { addRow(); }

void MacroListWidget::addRow(const QString &id)
{
    const MacroManager *macros = macroManager();
    const QList<MacroAction *> selectable
        = macros ? macros->selectableMacros() : QList<MacroAction *>();
    if (selectable.isEmpty())
        return;
    const int row = ui->macroGrid->property(rowsCountProperty).toInt();

    auto *combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("macro_cb"));
    for (const MacroAction *macro : selectable)
        combo->addItem(macro->name(), macro->id().toString());
    if (!id.isEmpty()) {
        // -1 means the id is not among the selectable macros.
        int found = -1;
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemData(i).toString() == id)
                found = i;
        }
        // A macro the selectors do not offer here (another controller's)
        // stays as it is: picking a stand-in would save another macro.
        if (found < 0 && macros->contains(id)) {
            const MacroAction *held = macros->macroById(id);
            combo->addItem(held ? held->name() : id, id);
            found = combo->count() - 1;
        }
        // Without an id, the selector stays on its first entry.
        if (found >= 0)
            combo->setCurrentIndex(found);
    }

    auto *remove = new QToolButton(this);
    remove->setMinimumSize(28, 28);
    remove->setIcon(QIcon(QStringLiteral(":/images/remove.png")));
    remove->setIconSize(QSize(16, 16));
    if (ThemeManager *theme = ThemeManager::instance())
        theme->setWidgetClass(remove, QStringLiteral("btn"));
    // The guarded pointer turns null if the selector is destroyed first, and the loop then skips
    // it.
    connect(
        remove, &QToolButton::clicked, this, [this, combo = QPointer<QComboBox>(combo), remove] {
            for (QWidget *widget :
                { static_cast<QWidget *>(combo.data()), static_cast<QWidget *>(remove) }) {
                if (!widget)
                    continue;
                ui->macroGrid->removeWidget(widget);
                // The button is still emitting its clicked signal here, so it must not be deleted
                // until control returns to the event loop.
                widget->deleteLater();
            }
        });

    ui->macroGrid->addWidget(combo, row, 0);
    ui->macroGrid->addWidget(remove, row, 1);
    // After adding rows 0, 1 and 2 and removing row 1, the next one still goes to row 3.
    ui->macroGrid->setProperty(rowsCountProperty, row + 1);
}
