#pragma once

#include <QObject>

class QEvent;
class QKeyEvent;
class QWidget;

namespace hotkey {

// Decides, for every key the application gets, whether the window's
// shortcuts may act on it.
// - While a text input of the window has the focus (a line edit, spin box,
//   editable combo box or text editor), a key without Ctrl or Alt is the
//   input's: no shortcut acts on it. Function keys and Scroll Lock, which
//   type and edit nothing, stay with the shortcuts, so the keyboard switch
//   works from the console too.
// - While the window holds the keyboard, the keys that no shortcut took are
//   handed to that input, as they would reach it without the grab; a release
//   still reaches the window, whose hot keys end their presses on it.
// - A key's auto-repeat never presses a button of a message box: a key held
//   when a question opened does not answer it.
class KeyFilter : public QObject
{
public:
    // A child of window, filtering the application's events.
    explicit KeyFilter(QWidget *window);
    ~KeyFilter() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The focused text input of the window, or null.
    QWidget *focusedTextInput() const;
    // Sends the event to the input; true when it should go no further.
    bool handToInput(QWidget *input, QKeyEvent *event);

    QWidget *m_window;
    // The event being handed on, and whether it came up to the window.
    QEvent *m_handed = nullptr;
    bool m_handedReachedWindow = false;
};

} // namespace hotkey
