#include "ui/cncproperties/voltagecombodelegate.h"

#include <QAbstractItemView>
#include <QEvent>

VoltageComboDelegate::VoltageComboDelegate(QObject *parent)
    : ChoiceCellDelegate(parent)
    , m_view(qobject_cast<QAbstractItemView *>(parent))
{ }

void VoltageComboDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    paintAsCombo(painter, option, index);
}

QWidget *VoltageComboDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    // Positions 0 and 1 are what the model stores: 5 V and 10 V.
    return createCombo(parent, { QStringLiteral("5"), QStringLiteral("10") });
}

bool VoltageComboDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonPress && m_view) {
        // Queued: the view finishes the press (selection, current cell)
        // before the editor opens. A cell gone by then opens nothing.
        QAbstractItemView *view = m_view;
        const QPersistentModelIndex pressed(index);
        QMetaObject::invokeMethod(
            view,
            [view, pressed] {
                if (pressed.isValid())
                    view->edit(pressed);
            },
            Qt::QueuedConnection);
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
