#pragma once

#include <QTest>
#include <QWidget>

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

// The press, that many auto-repeats, and the release.
inline void holdKey(
    QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {}, int repeats = 0)
{
    pressKey(widget, key, modifiers);
    for (int i = 0; i < repeats; ++i) {
        releaseKey(widget, key, modifiers, true);
        pressKey(widget, key, modifiers, true);
    }
    releaseKey(widget, key, modifiers);
}

} // namespace support
