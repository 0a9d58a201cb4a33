/*
 * Swallows the listed event types for each object it is installed on, by returning true before the
 * object itself receives them.
 */
#include "userinteractionblocker.h"

#include <QEvent>

namespace {

bool isUserInteraction(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::FocusAboutToChange:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        return true;
    default:
        return false;
    }
}

} // namespace

UserInteractionBlocker::UserInteractionBlocker(QObject *parent)
    : QObject(parent)
{ }

bool UserInteractionBlocker::eventFilter(QObject *watched, QEvent *event)
{
    // Types outside the switch fall through to the base filter, which lets them pass, so another
    // type is blocked only once it is added to that list.
    return isUserInteraction(event->type()) || QObject::eventFilter(watched, event);
}
