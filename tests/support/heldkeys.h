#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace support {

// Key events on a widget as a keyboard sends them, spontaneous, each press
// offered to the shortcuts first. While a key is held the keyboard repeats
// it: a release and a press, both flagged as auto-repeats.
inline void pressKey(
    QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false)
{
    QTest::simulateEvent(widget, true, key, modifiers, QString(), autoRepeat);
}

inline void releaseKey(
    QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false)
{
    QTest::simulateEvent(widget, false, key, modifiers, QString(), autoRepeat);
}

// A key event on a widget with the window system's time stamp (ms), offered
// to the shortcuts first: a repeat whose flag the window system missed comes
// as a release and a press of one stamp, neither flagged.
inline void sendKeyAt(QWidget *widget, bool press, Qt::Key key, ulong timestamp)
{
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier);
    event.setTimestamp(timestamp);
    QSpontaneKeyEvent::setSpontaneous(&event);
    if (press && qt_sendShortcutOverrideEvent(widget, timestamp, key, Qt::NoModifier))
        return;
    QApplication::instance()->notify(widget, &event);
}

// The same as the window system sends them to a window: each press is
// offered to the shortcuts first, then delivered to the widget that holds the
// keyboard, or else the focus widget; a window under a modal one gets none.
// A key that types carries its text.
inline QString keyText(Qt::Key key)
{
    const char ascii = QTest::keyToAscii(key);
    return ascii ? QString(QLatin1Char(ascii)) : QString();
}

inline void pressKey(
    QWindow *window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false)
{
    QTest::simulateEvent(window, true, key, modifiers, keyText(key), autoRepeat);
}

inline void releaseKey(
    QWindow *window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false)
{
    QTest::simulateEvent(window, false, key, modifiers, keyText(key), autoRepeat);
}

// The press, that many auto-repeats, and the release, all to the widget or
// window: a question opened by the press is answered before the repeats
// come.
template <class Target>
void holdKey(Target *target, Qt::Key key, Qt::KeyboardModifiers modifiers = {}, int repeats = 0)
{
    pressKey(target, key, modifiers);
    for (int i = 0; i < repeats; ++i) {
        releaseKey(target, key, modifiers, true);
        pressKey(target, key, modifiers, true);
    }
    releaseKey(target, key, modifiers);
}

// The same to the window that has the focus.
inline void holdKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, int repeats = 0)
{
    holdKey(QGuiApplication::focusWindow(), key, modifiers, repeats);
}

// Each character pressed and released on the focus window, as typed.
inline void typeText(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(QGuiApplication::focusWindow(), c.toLatin1());
}

} // namespace support
