/*
 * Keeps the window's keyboard grab in step with two conditions, the registry being on and the
 * window being active. Either one changing runs the same update, which works out the wanted state
 * afresh and passes it on to be applied.
 */
#include "input/hotkey/keyboardgrabber.h"

#include "input/hotkey/actions.h"
#include "util/inplacefilter.h"

#include <QEvent>
#include <QWidget>

namespace hotkey {

KeyboardGrabber::KeyboardGrabber(QWidget *window, Actions *registry)
    : QObject(window)
    , m_window(window)
    , m_registry(registry)
{
    // The filters are the window's children and may outlive this object.
    const QPointer<KeyboardGrabber> self(this);
    InplaceFilter::create(window)->setFilter(
        [self](QEvent *) {
            if (self)
                self->update();
            return false;
        },
        { QEvent::ActivationChange });
    InplaceFilter::create(window)->setFilter(
        [window](QEvent *) {
            window->setFocus(Qt::OtherFocusReason);
            return false;
        },
        { QEvent::MouseButtonPress });
    connect(registry, &Actions::enabledChanged, this, &KeyboardGrabber::update);
}

void KeyboardGrabber::update()
{
    // A registry already destroyed reads as null here and counts as off, so the grab is given up.
    setGrabbed(m_registry && m_registry->isEnabled() && m_window->isActiveWindow());
}

void KeyboardGrabber::setGrabbed(bool grabbed)
{
    // Repeated updates stop here, so each grab is matched by one release.
    if (grabbed == m_grabbed)
        return;
    m_grabbed = grabbed;
    if (grabbed)
        m_window->grabKeyboard();
    else
        m_window->releaseKeyboard();
}

} // namespace hotkey
