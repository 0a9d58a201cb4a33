/*
 * Edits a cell with a drop-down of fixed items: the cell's text selects the entry when editing
 * starts, and the chosen entry's text and value go back to the model.
 */
#include "comboboxdelegate.h"

#include <QComboBox>

ComboBoxDelegate::ComboBoxDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

ComboBoxDelegate::~ComboBoxDelegate() = default;

void ComboBoxDelegate::setItems(const Items &items)
{
    // Lists sharing the same data need no assignment; an equal but separate list is still taken
    // over.
    if (!items.isSharedWith(m_items))
        m_items = items;
}

QWidget *ComboBoxDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    return new QComboBox(parent);
}

void ComboBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = qobject_cast<QComboBox *>(editor);
    if (!box)
        return;
    // A view may call this again for an open editor; without clearing, the items would be doubled.
    box->clear();
    for (const auto &item : m_items)
        box->addItem(item.first, item.second);
    // A text that matches no item leaves the first one selected.
    box->setCurrentText(index.data(Qt::DisplayRole).toString());
    box->showPopup();
}

void ComboBoxDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = qobject_cast<QComboBox *>(editor);
    if (!box)
        return;
    model->setData(index, box->currentText(), Qt::DisplayRole);
    // With no current entry, the text written is empty and this value invalid.
    model->setData(index, box->currentData(Qt::UserRole), Qt::UserRole);
}

void ComboBoxDelegate::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}
