/*
 * Four kinds of cell editor for the tool and macro tables, each following Qt's delegate cycle:
 * createEditor makes the widget, setEditorData fills it from the cell, setModelData writes the
 * result back, and updateEditorGeometry lays it over the cell. Ranges and tool lists are read when
 * an editor is made, so a change reaches the next editor and not one already open. The steps that
 * get an editor back check its type first and do nothing with a widget of another kind.
 */
#include "tools/celldelegates.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>

namespace {

void coverCell(QWidget *editor, const QStyleOptionViewItem &option)
{
    editor->setGeometry(option.rect);
}

} // namespace

ComboBoxItemDelegate::ComboBoxItemDelegate(QObject *parent, QAbstractItemModel *source)
    : QStyledItemDelegate(parent)
    , m_source(source)
{ }

QWidget *ComboBoxItemDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *box = new QComboBox(parent);
    box->setEditable(false);
    // Without a source model the loop does not run, and the editor opens with an empty list.
    for (int row = 0; m_source && row < m_source->rowCount(); ++row) {
        // Column 1 is the visible text and column 0 travels along as the item's data, where
        // setModelData picks it up with currentData().
        box->addItem(
            m_source->index(row, 1).data().toString(), m_source->index(row, 0).data().toString());
    }
    return box;
}

void ComboBoxItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = qobject_cast<QComboBox *>(editor);
    if (!box)
        return;
    // findText gives -1 for a text no source row carries; the box then stays on the entry it
    // selected itself while being filled, the first.
    const int item = box->findText(index.data().toString());
    if (item >= 0)
        box->setCurrentIndex(item);
    box->showPopup();
}

void ComboBoxItemDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = qobject_cast<QComboBox *>(editor);
    if (!box)
        return;
    // The edited row gets two writes: the chosen row's key in column 0 and its text in the edited
    // cell, so that both name the same source row.
    model->setData(model->index(index.row(), 0), box->currentData(), Qt::EditRole);
    model->setData(index, box->currentText(), Qt::EditRole);
}

void ComboBoxItemDelegate::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    coverCell(editor, option);
}

DoubleSpinBoxDelegate::DoubleSpinBoxDelegate(QObject *parent, double minimum, double maximum)
    : QStyledItemDelegate(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
{ }

void DoubleSpinBoxDelegate::setRange(double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

QWidget *DoubleSpinBoxDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *box = new QDoubleSpinBox(parent);
    box->setFrame(false);
    // Comes before the limits, because the box rounds them to its decimals: with the default two,
    // a minimum of 0.001 would become 0.
    box->setDecimals(3);
    box->setMinimum(m_minimum);
    box->setMaximum(m_maximum);
    return box;
}

void DoubleSpinBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The box clamps: a stored 12 in a range of 0 to 10 shows as 10, and 10 is what a commit then
    // writes.
    if (auto *box = qobject_cast<QDoubleSpinBox *>(editor))
        box->setValue(index.data(Qt::EditRole).toDouble());
}

void DoubleSpinBoxDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = qobject_cast<QDoubleSpinBox *>(editor);
    if (!box)
        return;
    // Takes in the text as it stands, so that value() cannot lag behind what was typed.
    box->interpretText();
    model->setData(index, box->value(), Qt::EditRole);
}

void DoubleSpinBoxDelegate::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    coverCell(editor, option);
}

StringItemDelegate::StringItemDelegate(QObject *parent, int maximumLength)
    : QStyledItemDelegate(parent)
    , m_maximumLength(maximumLength)
{ }

QWidget *StringItemDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *line = new QLineEdit(parent);
    line->setMaxLength(m_maximumLength);
    return line;
}

void StringItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return;
    const QString text = index.data().toString();
    // Raised before the text is set, since QLineEdit cuts a text to its limit: with a bound of 20,
    // a stored name of 25 characters gets a limit of 25.
    line->setMaxLength(qMax(m_maximumLength, text.size()));
    line->setText(text);
}

void StringItemDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        model->setData(index, line->text(), Qt::EditRole);
}

void StringItemDelegate::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    coverCell(editor, option);
}

ToolDelegate::ToolDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

void ToolDelegate::setTools(const QList<int> &numbers)
{
    m_tools = numbers;
    m_tools.prepend(0);
}

QWidget *ToolDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *box = new QComboBox(parent);
    box->setEditable(false);
    for (int number : m_tools)
        box->addItem(number == 0 ? QStringLiteral("-") : QString::number(number));
    // QComboBox emits activated only for a choice by the user, so setEditorData can set the
    // current entry without closing the editor. The const_cast is needed because createEditor is
    // const and the two signals are not.
    connect(box, qOverload<int>(&QComboBox::activated), this, [this, box] {
        auto *self = const_cast<ToolDelegate *>(this);
        Q_EMIT self->commitData(box);
        Q_EMIT self->closeEditor(box);
    });
    return box;
}

void ToolDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = qobject_cast<QComboBox *>(editor);
    if (!box)
        return;
    // Tool 0 is searched as "0" but listed as "-", so nothing is found and the first entry, "-",
    // stays current. A number no longer in the list ends there too.
    const int item = box->findText(QString::number(index.data(Qt::EditRole).toInt()),
        Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item >= 0)
        box->setCurrentIndex(item);
}

void ToolDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // "-" is not a number, so toInt gives 0, the value for no tool.
    if (auto *box = qobject_cast<QComboBox *>(editor))
        model->setData(index, box->currentText().toInt(nullptr, 10), Qt::EditRole);
}

void ToolDelegate::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    coverCell(editor, option);
}

void ToolDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
}
