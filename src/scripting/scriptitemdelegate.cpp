#include "scriptitemdelegate.h"

#include "scripting/scripteditorform.h"

ScriptItemDelegate::ScriptItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

QWidget *ScriptItemDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new ScriptEditorForm(parent, true);
    connect(editor, &QObject::destroyed, this, &ScriptItemDelegate::editorDestroyed);
    Q_EMIT const_cast<ScriptItemDelegate *>(this)->editorCreated();
    return editor;
}

void ScriptItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *form = qobject_cast<ScriptEditorForm *>(editor))
        form->setText(index.data(Qt::EditRole).toString());
}

void ScriptItemDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *form = qobject_cast<ScriptEditorForm *>(editor))
        model->setData(index, form->text(), Qt::EditRole);
}
