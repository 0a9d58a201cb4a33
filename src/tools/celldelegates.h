#pragma once

#include <QList>
#include <QStyledItemDelegate>

// The cell editors of the tool and macro tables. Each writes through the
// model's setData with the edit role and lays its editor over the cell.

// Chooses a row of another model (a macro): the list shows the rows' column
// 1 and opens at once; choosing writes the row's column 0 into column 0 of
// the edited row, then the shown text into the cell.
class ComboBoxItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    ComboBoxItemDelegate(QObject *parent, QAbstractItemModel *source);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

private:
    QAbstractItemModel *m_source;
};

// A number with three decimals within a range; a typed number counts
// without Enter.
class DoubleSpinBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    DoubleSpinBoxDelegate(QObject *parent, double minimum, double maximum);

    // Editors opened later use it.
    void setRange(double minimum, double maximum);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

private:
    double m_minimum;
    double m_maximum;
};

// One line of bounded length. The bound holds for what is typed: a longer
// stored text opens whole and is written back whole, since other pages find
// macros by that name.
class StringItemDelegate : public QStyledItemDelegate
{
public:
    StringItemDelegate(QObject *parent, int maximumLength);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

private:
    int m_maximumLength;
};

// Chooses a tool number of the tool database, "-" (0) for none; choosing
// commits and closes at once.
class ToolDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ToolDelegate(QObject *parent = nullptr);

    // "-" always comes first.
    void setTools(const QList<int> &numbers);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

private:
    QList<int> m_tools { 0 };
};
