/*
 * Puts the script into a one-cell table whose delegate edits it and reads the cell's display text
 * back in script(), while the plain text widget stays hidden.
 */
#include "editmacros.h"

#include "scripting/scriptitemdelegate.h"
#include "ui_editmacros.h"

#include <QHeaderView>
#include <QTableWidgetItem>

EditMacros::EditMacros(const QString &script, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::EditMacros>())
{
    ui->setupUi(this);
    ui->text_macrosCode->setPlainText(script);
    ui->text_macrosCode->hide();
    ui->tw_macrosCode->horizontalHeader()->hide();
    ui->tw_macrosCode->setItemDelegateForColumn(0, new ScriptItemDelegate(this));
    ui->tw_macrosCode->insertRow(0);
    // The table owns the item; script() later reads this same cell.
    ui->tw_macrosCode->setItem(0, 0, new QTableWidgetItem(script));
}

EditMacros::~EditMacros() = default;

QString EditMacros::script() const
{
    const QTableWidgetItem *cell = ui->tw_macrosCode->item(0, 0);
    return cell ? cell->data(Qt::DisplayRole).toString() : QString();
}
