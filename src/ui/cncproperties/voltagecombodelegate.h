#pragma once

#include "ui/cncproperties/choicecelldelegate.h"

#include <QPointer>

class QAbstractItemView;

// The voltage range cells of the analogue inputs table: "5" or "10", picked
// from a list that a single press opens.
class VoltageComboDelegate : public ChoiceCellDelegate
{
    Q_OBJECT

public:
    // The parent is the view whose cells a press opens.
    explicit VoltageComboDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

private:
    QPointer<QAbstractItemView> m_view;
};
