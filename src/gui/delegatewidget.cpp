#include "delegatewidget.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QTableView>

DelegateWidget::DelegateWidget(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_view(parent)
{
    // Posted: the derived class is complete by the time it runs.
    QMetaObject::invokeMethod(
        this, [this] { ensureTemplateWidget(); }, Qt::QueuedConnection);
}

DelegateWidget::~DelegateWidget()
{
    if (m_templateWidget)
        m_templateWidget->removeEventFilter(this);
}

void DelegateWidget::setMargins(int left, int top, int right, int bottom)
{
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
}

void DelegateWidget::setAdjustRowHeight(bool adjust) { m_adjustRowHeight = adjust; }

void DelegateWidget::ensureTemplateWidget()
{
    if (m_templateWidget)
        return;
    m_templateWidget = createWidget(qobject_cast<QWidget *>(m_view.data()));
    if (!m_templateWidget)
        return;
    m_templateWidget->hide();
    m_templateWidget->installEventFilter(this);
    m_templateWidget->ensurePolished();
}

QRect DelegateWidget::widgetRect(const QRect &cell) const
{
    return cell.adjusted(m_left, m_top, -m_right, -m_bottom);
}

void DelegateWidget::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid() || !m_templateWidget)
        return;
    setWidgetData(m_templateWidget, index);
    const QRect target = widgetRect(option.rect);
    if (m_templateWidget->size() != target.size())
        m_templateWidget->resize(target.size());
    painter->save();
    if (option.state.testFlag(QStyle::State_Selected))
        painter->fillRect(
            option.rect, option.palette.brush(QPalette::Current, QPalette::Highlight));
    painter->translate(target.topLeft());
    // Children only: the widget's own background would hide the highlight.
    m_templateWidget->render(painter, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    painter->restore();
}

QWidget *DelegateWidget::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    return createWidget(parent);
}

void DelegateWidget::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    m_editedIndex = index;
    setWidgetData(editor, index);
}

void DelegateWidget::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(widgetRect(option.rect));
}

bool DelegateWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The view filters its editors through the delegate. A press or release
    // that no control of the editor took (a forwarded one, or one passed up
    // from a child) ends at the editor: passed on to the view it would be a
    // second press on the cell, forwarded again, and could close the editor
    // while the view still works on its index. Only a click the window system
    // delivers to the editor itself is spontaneous; it passes as usual.
    if (watched != m_templateWidget && watched->isWidgetType() && !event->spontaneous()
        && (event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonRelease))
        return true;
    if (watched == m_templateWidget && event->type() == QEvent::LayoutRequest) {
        m_templateWidget->ensurePolished();
        const int height = m_templateWidget->sizeHint().height();
        if (height != m_rowHeight) {
            m_rowHeight = height;
            updateRowHeight();
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void DelegateWidget::updateRowHeight()
{
    if (!m_adjustRowHeight)
        return;
    if (auto *table = qobject_cast<QTableView *>(m_view.data()))
        table->verticalHeader()->setDefaultSectionSize(m_rowHeight);
}

bool DelegateWidget::editorEvent(QEvent *event, QAbstractItemModel *model,
    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && index.isValid()) {
        if (type == QEvent::MouseButtonPress) {
            if (auto *view = qobject_cast<QAbstractItemView *>(m_view.data())) {
                view->edit(index);
                m_activeEditor = view->indexWidget(index);
            }
        }
        forwardMouseEvent(static_cast<QMouseEvent *>(event));
        if (type == QEvent::MouseButtonRelease)
            m_activeEditor.clear();
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void DelegateWidget::forwardMouseEvent(const QMouseEvent *event)
{
    if (!m_activeEditor || !m_activeEditor->parentWidget())
        return;
    const QPoint p
        = m_activeEditor->mapFrom(m_activeEditor->parentWidget(), event->localPos().toPoint());
    // A click beside every control works nothing.
    QWidget *target = m_activeEditor->childAt(p);
    if (!target)
        return;
    QCoreApplication::postEvent(target,
        new QMouseEvent(event->type(), target->mapFrom(m_activeEditor, p), event->windowPos(),
            event->screenPos(), event->button(), event->buttons(), event->modifiers(),
            event->source()));
}
