#pragma once

#include <QList>
#include <QPair>
#include <QStyledItemDelegate>
#include <QVariant>

// Edits a table cell with a combo box over a fixed list of (text, data)
// pairs; the list opens as soon as editing starts.
class ComboBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using Items = QList<QPair<QString, QVariant>>;

    explicit ComboBoxDelegate(QObject *parent = nullptr);
    ~ComboBoxDelegate() override;

    const Items &items() const { return m_items; }
    void setItems(const Items &items);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

private:
    Items m_items;
};
