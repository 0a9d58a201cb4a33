#pragma once

#include <QStyledItemDelegate>

// Edits a background task's runs per second: a line editor takes whole
// numbers from 1 to 100 only.
class FrequencyDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
};
