/*
 * Turns a long press of a finger into a context menu event, through one filter on the whole
 * application. A synthesized left press on a widget that offers a menu starts the timer; moving
 * too far or releasing cancels it, and a timeout sends the event to the pressed widget. The filter
 * consumes nothing, so widgets still get their mouse events.
 */
#include "touchcontextmenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

namespace {

int longPress = TouchContextMenu::defaultLongPressMs;

// Becomes null when the application deletes the menu object, after which install can create
// another.
QPointer<TouchContextMenu> theMenu;

bool isSynthesized(const QMouseEvent *event)
{
    return event->source() != Qt::MouseEventNotSynthesized;
}

bool leftHeld(const QMouseEvent *event) { return event->buttons().testFlag(Qt::LeftButton); }

bool offersContextMenu(const QWidget *widget)
{
    const Qt::ContextMenuPolicy policy = widget->contextMenuPolicy();
    return policy == Qt::DefaultContextMenu || policy == Qt::ActionsContextMenu
        || policy == Qt::CustomContextMenu;
}

} // namespace

TouchContextMenu::TouchContextMenu(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TouchContextMenu::onTimeout);
}

void TouchContextMenu::install()
{
    if (theMenu || !qApp)
        return;
    theMenu = new TouchContextMenu(qApp);
    qApp->installEventFilter(theMenu);
}

int TouchContextMenu::longPressMs() { return longPress; }

void TouchContextMenu::setLongPressMs(int ms) { longPress = ms; }

void TouchContextMenu::showContextMenu(QWidget *widget, const QPoint &pos)
{
    if (!theMenu || !widget)
        return;
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
    QCoreApplication::sendEvent(widget, &event);
}

bool TouchContextMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (leftHeld(mouse) && isSynthesized(mouse) && offersContextMenu(widget)) {
            const QPoint position = mouse->localPos().toPoint();
            // Drops a press still pending. An ignored press is passed on to the parent widget and
            // comes through here again, so the last widget offering a menu becomes the target.
            cancel();
            m_pressPosition = position;
            m_target = widget;
            m_pending = true;
            // The duration is read at each press, so a changed one counts from the next press.
            m_timer->start(longPress);
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_pending && m_target && leftHeld(mouse) && isSynthesized(mouse)) {
            const QPoint p = mouse->localPos().toPoint();
            // Adds both axes: with a drag distance of 10, a move by 6 and 5 gives 11 and cancels,
            // while 5 and 5 does not.
            if (std::abs(p.x() - m_pressPosition.x()) + std::abs(p.y() - m_pressPosition.y())
                > QApplication::startDragDistance())
                cancel();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_pending && m_target && isSynthesized(static_cast<QMouseEvent *>(event)))
            cancel();
        break;
    default:
        break;
    }
    return false;
}

void TouchContextMenu::onTimeout()
{
    // The target may have been destroyed during the wait, which leaves the guarded pointer null.
    if (m_pending && m_target)
        showContextMenu(m_target, m_pressPosition);
    cancel();
}

void TouchContextMenu::cancel()
{
    if (!m_pending)
        return;
    m_timer->stop();
    m_pending = false;
    m_target.clear();
}
