/*
 * Turns a window's shortcut activations and key releases into pressed and released signals for one
 * combination. A QShortcut reports only presses, so an event filter on the window supplies the end
 * of a press. Both meet in m_pressed: activate sets it, the filter clears it.
 */
#include "input/hotkey/hotkey.h"

#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

namespace hotkey {

int numLockOffKey(int key)
{
    switch (key) {
    case Qt::Key_0:
        return Qt::Key_Insert;
    case Qt::Key_1:
        return Qt::Key_End;
    case Qt::Key_2:
        return Qt::Key_Down;
    case Qt::Key_3:
        return Qt::Key_PageDown;
    case Qt::Key_4:
        return Qt::Key_Left;
    case Qt::Key_5:
        return Qt::Key_Clear;
    case Qt::Key_6:
        return Qt::Key_Right;
    case Qt::Key_7:
        return Qt::Key_Home;
    case Qt::Key_8:
        return Qt::Key_Up;
    case Qt::Key_9:
        return Qt::Key_PageUp;
    case Qt::Key_Period:
        return Qt::Key_Delete;
    // No key has the value 0, so callers can test the result as a flag.
    default:
        return 0;
    }
}

HotKey::HotKey(const QKeySequence &keySequence, QObject *parent)
    : QObject(parent)
    , m_keySequence(keySequence)
{ }

void HotKey::setEnabled(bool enabled) { m_enabled = enabled; }

void HotKey::setAutoRepeat(bool) { }

void HotKey::setNumLockFree(bool) { }

ShortcutHotKey::ShortcutHotKey(const QKeySequence &keySequence, QWidget *window, QObject *parent)
    : HotKey(keySequence, parent)
    , m_window(window)
{
    // Without a window no shortcut exists, and the setters below pass over the null pointers.
    if (!window)
        return;
    // On a top-level window the shortcut acts wherever the focus is inside it; on a child widget
    // only while that widget itself has the focus.
    m_context = window->parentWidget() ? Qt::WidgetShortcut : Qt::WindowShortcut;
    m_shortcut = new QShortcut(keySequence, window, nullptr, nullptr, m_context);
    connect(m_shortcut, &QShortcut::activated, this, &ShortcutHotKey::activate);
    window->installEventFilter(this);
}

// The shortcuts are children of the window and would outlive this object. If the window went
// first, the QPointers are null already.
ShortcutHotKey::~ShortcutHotKey()
{
    delete m_shortcut;
    delete m_numLockOffShortcut;
}

// A press under way is left alone, so its release is still reported after switching off.
void ShortcutHotKey::setEnabled(bool enabled)
{
    HotKey::setEnabled(enabled);
    for (QShortcut *shortcut : { m_shortcut.data(), m_numLockOffShortcut.data() }) {
        if (shortcut)
            shortcut->setEnabled(enabled);
    }
}

void ShortcutHotKey::setAutoRepeat(bool autoRepeat)
{
    for (QShortcut *shortcut : { m_shortcut.data(), m_numLockOffShortcut.data() }) {
        if (shortcut)
            shortcut->setAutoRepeat(autoRepeat);
    }
}

void ShortcutHotKey::setNumLockFree(bool free)
{
    if (!free) {
        // The QPointer turns null, so a later call with true can make the shortcut again.
        delete m_numLockOffShortcut;
        return;
    }
    const int combination = keySequence()[0];
    const int key = numLockOffKey(combination & ~int(Qt::KeyboardModifierMask));
    if (m_numLockOffShortcut || !m_shortcut || !key)
        return;
    // Qt matches a keypad key against a combination without the keypad's
    // modifier too.
    const int modifiers = combination & int(Qt::KeyboardModifierMask);
    // For Alt+5 this listens to Alt+Clear.
    m_numLockOffShortcut = new QShortcut(
        QKeySequence(key | modifiers), m_window, nullptr, nullptr, m_shortcut->context());
    // Takes over the state that earlier setter calls gave the first shortcut alone.
    m_numLockOffShortcut->setEnabled(m_shortcut->isEnabled());
    m_numLockOffShortcut->setAutoRepeat(m_shortcut->autoRepeat());
    connect(m_numLockOffShortcut, &QShortcut::activated, this, &ShortcutHotKey::activate);
}

void ShortcutHotKey::activate()
{
    if (m_repeatOffered && !m_pressed)
        return;
    // The first activation finds m_pressed false and emits pressed(false); a repeat finds it true
    // and emits pressed(true).
    const bool autoRepeat = m_pressed;
    m_pressed = true;
    Q_EMIT pressed(autoRepeat);
}

bool ShortcutHotKey::eventFilter(QObject *watched, QEvent *event)
{
    // Never consumes: the window and its children still get every event.
    if (!m_window || watched != m_window)
        return false;
    // Offered to the shortcuts before they act.
    if (event->type() == QEvent::ShortcutOverride)
        m_repeatOffered = static_cast<QKeyEvent *>(event)->isAutoRepeat();
    if (!m_pressed)
        return false;
    switch (event->type()) {
    case QEvent::KeyRelease:
        // Whichever key it is: while grabbed, the window sees every release.
        if (static_cast<QKeyEvent *>(event)->isAutoRepeat()) {
            Q_EMIT released(true);
        } else {
            m_pressed = false;
            Q_EMIT released(false);
        }
        break;
    // The release may go to another window now, so the press ends here.
    case QEvent::WindowDeactivate:
        if (m_context == Qt::WindowShortcut) {
            m_pressed = false;
            Q_EMIT released(false);
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace hotkey
