/*
 * Gives a delegate's cell a key sequence editor and loads it from the display data of the index.
 */
#include "hotkeydelegate.h"

#include <QKeySequenceEdit>

HotKeyDelegate::HotKeyDelegate(QObject *parent)
    : DelegateWidget(parent)
{
    setMargins(6, 0, 6, 0);
}

QWidget *HotKeyDelegate::createWidget(QWidget *parent) const
{
    return new QKeySequenceEdit(parent);
}

void HotKeyDelegate::setWidgetData(QWidget *widget, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QKeySequenceEdit *>(widget);
    // A widget of another type is left untouched.
    if (!edit)
        return;
    // Data that does not convert shows as no sequence.
    edit->setKeySequence(index.data(Qt::DisplayRole).value<QKeySequence>());
}
