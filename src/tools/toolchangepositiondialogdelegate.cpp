/*
 * Connects the cells of an item view to the position dialog and paints them as text. The view asks
 * for an editor, has it filled from the model, and gets the value back when the dialog is
 * accepted. Accepting or rejecting the dialog is what ends an edit, so the base class's own
 * handling of focus loss and hiding is bypassed.
 */
#include "tools/toolchangepositiondialogdelegate.h"

#include "tools/atcparamsprovider.h"
#include "tools/dialogtoolchangeposition.h"

#include <QEvent>
#include <QPainter>

namespace {

// A cell whose data does not convert to a position yields a default-constructed vector.
Vector4D positionOf(const QModelIndex &index)
{
    const QVariant value = index.data(Qt::EditRole);
    return value.canConvert<Vector4D>() ? value.value<Vector4D>() : Vector4D();
}

// Six significant digits hide the noise of widening a float: 0.1f shows as 0.1, not 0.100000001.
// Longer numbers are rounded, so 1234.567 shows as 1234.57.
QString component(float value) { return QString::number(double(value), 'g', 6); }

} // namespace

ToolChangePositionDialogDelegate::ToolChangePositionDialogDelegate(
    QObject *parent, controller::CncDataProxyProvider *provider, AtcParamsProvider *params)
    : QStyledItemDelegate(parent)
    , m_provider(provider)
    , m_params(params)
{ }

QWidget *ToolChangePositionDialogDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *dialog = new DialogToolChangePosition(m_provider, m_params, parent);
    // Ranges are set here because the view calls setEditorData() only after this returns, and the
    // values must meet their final limits.
    dialog->setRanges();
    dialog->updateAxisVisible();
    // createEditor() is const, while the signals emitted below are non-const members.
    auto *self = const_cast<ToolChangePositionDialogDelegate *>(this);
    connect(dialog, &QDialog::accepted, this, [self, dialog] {
        // The commit must come first: it makes the view call setModelData() while the dialog still
        // exists, and closeEditor lets the view dispose of it.
        Q_EMIT self->commitData(dialog);
        Q_EMIT self->closeEditor(dialog);
    });
    connect(dialog, &QDialog::rejected, this, [self, dialog] { Q_EMIT self->closeEditor(dialog); });
    return dialog;
}

void ToolChangePositionDialogDelegate::setEditorData(
    QWidget *editor, const QModelIndex &index) const
{
    if (auto *dialog = qobject_cast<DialogToolChangePosition *>(editor))
        dialog->setValues(positionOf(index), Vector4D(1, 1, 1, 1));
}

void ToolChangePositionDialogDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *dialog = qobject_cast<DialogToolChangePosition *>(editor);
    if (!dialog)
        return;
    Vector4D position;
    Vector4D mask;
    // The mask is only there because getValues() fills one; the whole vector is written whatever
    // it holds.
    dialog->getValues(&position, &mask);
    model->setData(index, QVariant::fromValue(position), Qt::EditRole);
}

void ToolChangePositionDialogDelegate::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

// For (10, 20.5, -3, 45) a carousel gives "45" and a linear magazine, or no parameters, "10; 20.5;
// -3".
QString ToolChangePositionDialogDelegate::positionText(const Vector4D &position) const
{
    if (m_params && m_params->isCarousel())
        return component(position[3]);
    return QStringLiteral("%1; %2; %3")
        .arg(component(position[0]), component(position[1]), component(position[2]));
}

void ToolChangePositionDialogDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const Vector4D position = positionOf(index);
    // Saved and restored because the view paints its other cells with the same painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    const bool selected = item.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(item.rect, item.palette.highlight());
    // The highlighted text colour needs both selection and focus; a selected cell without focus
    // keeps the normal text colour on the highlight.
    painter->setPen(item.palette.color(selected && (item.state & QStyle::State_HasFocus)
            ? QPalette::HighlightedText
            : QPalette::WindowText));
    painter->drawText(item.rect.adjusted(0, 0, -3, 0), Qt::AlignCenter, positionText(position));
    painter->restore();
}

bool ToolChangePositionDialogDelegate::eventFilter(QObject *object, QEvent *event)
{
    // The base class can commit on either event, and a dialog also hides when cancelled, which
    // would then store the rejected values. Returning false still lets the dialog receive the
    // event.
    if (qobject_cast<DialogToolChangePosition *>(object)
        && (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide))
        return false;
    return QStyledItemDelegate::eventFilter(object, event);
}
