/*
 * Filters the events of the object it is installed on and attaches a SwipeScroller to a scroll
 * area as it is shown. Areas with both scroll bars switched off, and those in popup-like windows,
 * are passed over. The filter returns false throughout, so the events go on to their receivers.
 */
#include "swiper.h"

#include "swipescroller.h"

#include <QAbstractScrollArea>
#include <QEvent>

namespace {

const char scrollerProperty[] = "scroller_ptr";

// Popups, and tools, tool tips and splash screens, which share the popup's
// bits: drop-down lists and menus scroll on their own.
bool inPopupLikeWindow(const QWidget *widget)
{
    const Qt::WindowFlags flags = widget->window()->windowFlags();
    // Popup contains the Window bit, so a plain non-zero test would match ordinary windows too.
    return (flags & Qt::Popup) == Qt::Popup;
}

bool hasScroller(const QAbstractScrollArea *area)
{
    const QVariant value = area->property(scrollerProperty);
    return value.canConvert<void *>() && value.value<void *>() != nullptr;
}

} // namespace

void Swiper::install(QObject *object) { object->installEventFilter(new Swiper(object)); }

bool Swiper::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show)
        return false;
    auto *area = qobject_cast<QAbstractScrollArea *>(watched);
    if (!area)
        return false;
    if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
        && area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        return false;
    if (inPopupLikeWindow(area) || hasScroller(area))
        return false;
    auto *scroller = new SwipeScroller(area);
    // An area gets a Show event each time it reappears; this mark keeps it from getting a second
    // scroller.
    area->setProperty(scrollerProperty, QVariant::fromValue(static_cast<void *>(scroller)));
    return false;
}
