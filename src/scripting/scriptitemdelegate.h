#pragma once

#include <QStyledItemDelegate>

// Edits a script cell of a table in place with the script editor. The
// editor's Enter and Escape (its OK and Cancel) and its focus leaving drive
// the usual commit and close. In a table view the editor is a tall frame over
// the script column and the column to its left; the cell itself shows the
// script's first lines.
class ScriptItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ScriptItemDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

Q_SIGNALS:
    void editorCreated();
    void editorDestroyed();
};
