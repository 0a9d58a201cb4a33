/*
 * Watches the application's events and destroys the platform window of a popup as it hides; Qt
 * creates a new one when the popup is shown again.
 */
#include "waylandpopupfocusfixer.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace software_keyboard {

void WaylandPopupFocusFixer::install()
{
    // The filter belongs to the application and this pointer clears with it, so a later
    // application can install its own.
    static QPointer<WaylandPopupFocusFixer> instance;
    if (instance || !qApp
        || !QGuiApplication::platformName().contains(QLatin1String("wayland"), Qt::CaseInsensitive))
        return;
    instance = new WaylandPopupFocusFixer(qApp);
    qApp->installEventFilter(instance);
}

bool WaylandPopupFocusFixer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched->isWindowType()) {
        auto *window = static_cast<QWindow *>(watched);
        if (window->type() == Qt::Popup)
            window->destroy();
    }
    return false;
}

} // namespace software_keyboard
