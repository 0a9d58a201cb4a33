#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace software_keyboard {

// The keyboard window's size for the input panel's layout type.
QSize keyboardSize(const QString &layoutType);

// Where the keyboard window of the given size goes so that it covers neither
// the anchor (the focused input, or a text editor's cursor) nor leaves the
// screen, if it can. Anchor and screen are in screen coordinates; a text
// editor prefers the place above its cursor.
QPoint keyboardPosition(
    const QRect &anchor, const QRect &screen, const QSize &size, bool textEditor);

} // namespace software_keyboard
