#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class QCheckBox;

// Shows a Boolean column (its Qt::CheckStateRole) as centred check boxes that
// one left click on the indicator toggles; never opens an editor.
class CheckBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // parent is the view.
    explicit CheckBoxDelegate(QObject *parent = nullptr);
    ~CheckBoxDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

private:
    // Only the source of look and style; the state lives in the model.
    QPointer<QCheckBox> m_checkBox;
};
