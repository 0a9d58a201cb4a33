/*
 * Draws the indicator directly with the style instead of keeping a widget per cell, and toggles
 * the model's check state itself. Painting and hit testing both take the indicator's rectangle
 * from makeCheckBoxOption, so the spot that reacts is the spot that is drawn.
 */
#include "checkboxdelegate.h"

#include "checkboxoption.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>

CheckBoxDelegate::CheckBoxDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_checkBox(new QCheckBox(qobject_cast<QWidget *>(parent)))
{
    // Without this the box would appear as a child widget once its parent is shown.
    m_checkBox->hide();
}

CheckBoxDelegate::~CheckBoxDelegate()
{
    // Goes with the delegate, not only with the widget that holds it.
    delete m_checkBox.data();
}

void CheckBoxDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.model())
        return;
    const bool checked = index.data(Qt::CheckStateRole).toBool();
    const Qt::ItemFlags flags = index.model()->flags(index);
    QStyleOptionButton indicator = makeCheckBoxOption(
        m_checkBox.data(), option.rect, checked, flags.testFlag(Qt::ItemIsUserCheckable));
    // Replaces the enabled bit just derived from the checkable flag: an enabled item that can't be
    // checked is still drawn enabled.
    indicator.state.setFlag(QStyle::State_Enabled, flags.testFlag(Qt::ItemIsEnabled));
    // The highlight is filled first so that the indicator lies on top of it.
    if (option.state.testFlag(QStyle::State_Selected))
        painter->fillRect(
            option.rect, option.palette.brush(QPalette::Current, QPalette::Highlight));
    m_checkBox->style()->drawPrimitive(
        QStyle::PE_IndicatorCheckBox, &indicator, painter, m_checkBox);
}

QWidget *CheckBoxDelegate::createEditor(
    QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const
{
    return nullptr;
}

bool CheckBoxDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease && index.model()
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && model->flags(index).testFlag(Qt::ItemIsUserCheckable)) {
        const bool checked = index.data(Qt::CheckStateRole).toBool();
        const QStyleOptionButton indicator
            = makeCheckBoxOption(m_checkBox.data(), option.rect, checked, true);
        if (indicator.rect.contains(static_cast<QMouseEvent *>(event)->localPos().toPoint())) {
            // The model gets a bool, not a Qt::CheckState. A partly checked value, 1, reads as
            // true and so becomes false.
            model->setData(index, !checked, Qt::CheckStateRole);
            // Ends the handling here; the base class toggles checkable items too and could undo
            // the change.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
