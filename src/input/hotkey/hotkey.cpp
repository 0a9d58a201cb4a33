#include "input/hotkey/hotkey.h"

#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

namespace hotkey {

HotKey::HotKey(const QKeySequence &keySequence, QObject *parent)
    : QObject(parent)
    , m_keySequence(keySequence)
{ }

void HotKey::setEnabled(bool enabled) { m_enabled = enabled; }

void HotKey::setAutoRepeat(bool) { }

ShortcutHotKey::ShortcutHotKey(const QKeySequence &keySequence, QWidget *window, QObject *parent)
    : HotKey(keySequence, parent)
    , m_window(window)
{
    if (!window)
        return;
    m_context = window->parentWidget() ? Qt::WidgetShortcut : Qt::WindowShortcut;
    m_shortcut = new QShortcut(keySequence, window, nullptr, nullptr, m_context);
    connect(m_shortcut, &QShortcut::activated, this, &ShortcutHotKey::activate);
    window->installEventFilter(this);
}

ShortcutHotKey::~ShortcutHotKey() { delete m_shortcut; }

void ShortcutHotKey::setEnabled(bool enabled)
{
    HotKey::setEnabled(enabled);
    if (m_shortcut)
        m_shortcut->setEnabled(enabled);
}

void ShortcutHotKey::setAutoRepeat(bool autoRepeat)
{
    if (m_shortcut)
        m_shortcut->setAutoRepeat(autoRepeat);
}

void ShortcutHotKey::activate()
{
    if (m_repeatOffered && !m_pressed)
        return;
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
