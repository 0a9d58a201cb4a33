#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class QComboBox;

// A cell that offers a list of choices: painted as a closed drop-down list,
// edited in a combo box whose list opens at once and whose pick commits and
// closes. The model takes the position of the picked text.
class ChoiceCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    ~ChoiceCellDelegate() override;

    // Picks the item showing the cell's text, then opens the list.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

protected:
    // The hidden combo that lends its style is a child of the parent when
    // that is a widget.
    explicit ChoiceCellDelegate(QObject *parent);

    void paintAsCombo(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // One item per text with its position as data; an empty text keeps its
    // position but is not offered.
    QWidget *createCombo(QWidget *parent, const QStringList &choices) const;

private:
    QPointer<QComboBox> m_styleCombo;
};
