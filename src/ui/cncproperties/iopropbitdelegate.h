#pragma once

#include "ui/cncproperties/choicecelldelegate.h"

// The function and contact cells of the digital signal tables: an editable
// cell looks like a drop-down list and offers the texts of its edit-role
// list; any other cell is painted plainly.
class IOPropBitDelegate : public ChoiceCellDelegate
{
    Q_OBJECT

public:
    explicit IOPropBitDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
};
