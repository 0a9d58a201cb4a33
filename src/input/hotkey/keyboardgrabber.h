#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace hotkey {

class Actions;

// Holds the keyboard on the window while hot keys are on and the window is
// active, so its shortcut hot keys see every key release. It follows the
// window's activation and the registry's switch; a click on the window gives
// it the focus.
class KeyboardGrabber : public QObject
{
    Q_OBJECT
public:
    // A child of window; nothing is grabbed before the first activation
    // change or switch.
    KeyboardGrabber(QWidget *window, Actions *registry);

    bool isGrabbed() const { return m_grabbed; }
    void update();
    void setGrabbed(bool grabbed);

private:
    QWidget *m_window;
    QPointer<Actions> m_registry;
    bool m_grabbed = false;
};

} // namespace hotkey
