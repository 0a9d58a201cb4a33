/*
 * Paints a cell as a combo box only while the model flags it editable and fills the editor from
 * the model's edit role, so the model alone decides where there is a choice.
 */
#include "ui/cncproperties/iopropbitdelegate.h"

IOPropBitDelegate::IOPropBitDelegate(QObject *parent)
    : ChoiceCellDelegate(parent)
{ }

void IOPropBitDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.flags().testFlag(Qt::ItemIsEditable))
        paintAsCombo(painter, option, index);
    else
        QStyledItemDelegate::paint(painter, option, index);
}

QWidget *IOPropBitDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(option)
    return createCombo(parent, index.data(Qt::EditRole).toStringList());
}
