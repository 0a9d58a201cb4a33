#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class QEvent;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QWidget;

namespace hotkey {

class Actions;

// Decides, for every key the application gets, whether the window's
// shortcuts may act on it.
// - While a text input of the window has the focus (a line edit, spin box,
//   editable combo box or text editor) and the operator entered it to type
//   (clicked on it, reached it by Tab, or the program put the focus there),
//   a key without Ctrl or Alt is the input's: no shortcut acts on it.
//   Function keys and Scroll Lock, which type and edit nothing, stay with
//   the shortcuts, so the keyboard switch works from the console too. An
//   input that the focus only came to otherwise (back as the window was
//   activated or a list closed, or on from a control hidden or disabled)
//   types nothing: the keys stay the shortcuts'. A Tab counts for its own
//   press only.
// - While keyboard control is on, the keypad is the machine's: a keypad key
//   that types a character goes to the shortcuts in every input of the
//   window, and into none, whether a shortcut takes it or not. Its Enter and
//   the keys that move or delete work the input as usual. An input marked
//   as typing every key (the console's command line) takes the keypad too.
// - A key whose action acts over typing now (the stop key while a jog runs)
//   goes to the shortcuts from any input, the console's included, and over
//   any open popup (a list, a menu), which closes: no popup's keyboard
//   search takes it.
// - A key that jogs goes to the jog from a jog control's value box too,
//   entered or not, and never into it; the main row's digits, point and
//   comma still type the value there. Whatever jogs, a key or a click on a
//   jog button, takes the text typed into the box first; refused, it jogs
//   nothing.
// - While the window holds the keyboard, the keys that no shortcut took are
//   handed to that input, and every key to an open list or menu, as they
//   would reach them without the grab; a release still reaches the window,
//   whose hot keys end their presses on it.
// - A key's auto-repeat never presses a button of a message box: a key held
//   when a question opened does not answer it.
// - A click on a text input of the window that closes an open popup (a menu
//   of the menu bar, a context menu, a list, a completion list) gives the
//   input the focus and the text cursor where the click was, as the click
//   would without the popup, with keyboard control on or off: the popup
//   takes the click to close, and the input would not get it. The keys
//   after it type into the input.
// - A click on a control of the window that takes no focus (a jog button)
//   takes the focus out of a text input to the window: the keys after it
//   are the shortcuts' again, as after a click on any other control.
// - A held key is one press to its followers, from the first press to the
//   release that no press follows. The window system repeats a held key as a
//   release and a press of one time stamp; where it misses the press behind
//   the release it sends both unflagged. So the release of a key that holds
//   (a jog key) waits a moment for a press of its time stamp: with one, both
//   go and the key stays down; without, the release goes on.
class KeyFilter : public QObject
{
public:
    // A child of window, filtering the application's events for the hot
    // keys of actions.
    KeyFilter(QWidget *window, const Actions *actions);
    ~KeyFilter() override;

    // How long a held key's release waits for a press of its time stamp, and
    // how long a key is down at least before the window system repeats it.
    static constexpr int repeatWaitMs = 15;
    static constexpr ulong repeatDelayMs = 200;

    // Marks a text input that types every key, the keypad's included; a
    // view so marked types every key in the editors of its cells.
    static void markTypingInput(QWidget *input);
    // Marks a control that jogs when it is pressed.
    static void markJogButton(QWidget *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The focused text input of the window, or null.
    QWidget *focusedInput() const;
    // The same, when the operator entered it to type.
    QWidget *focusedTextInput() const;
    // The entered input a key goes to: none for a key of the keypad, one
    // that acts over typing, or one that jogs in a jog control's value box.
    QWidget *inputTaking(const QKeyEvent *event) const;
    // True when the key jogs and the jog box with the focus refused the text
    // typed into it: the key jogs nothing.
    bool refusesJogKey(const QKeyEvent *event) const;
    // A text input given the focus by a click, the Tab key or the program
    // is entered until the focus leaves it; the focus given back to one or
    // moved on to it is no entry.
    void onFocusChange(QObject *watched, const QFocusEvent *event);
    // A click on a text input enters it; a click on a control that takes
    // no focus takes the focus from a text input to the window. True when
    // the click goes no further: a jog button's that took the focus from a
    // jog box, which refused the text typed into it.
    bool onMousePress(QObject *watched, const QMouseEvent *event);
    // The widget under the point when it is a window's text input or part
    // of one and no popup covers it; else null.
    QWidget *fieldPartAt(const QPoint &global) const;
    // The click that closed a popup lands on the text input it was aimed
    // at: the input takes the focus and the text cursor.
    void landClick();
    // Closes every open popup, the menus a menu opened too.
    void closePopups();
    // Sends the event to the input or open list; true when it should go no
    // further.
    bool handToInput(QWidget *input, QKeyEvent *event);
    // True when the event is a held key's release that waits, or the press
    // of a repeat that ends the wait.
    bool holdsRelease(QObject *watched, QKeyEvent *event);
    // The release that waited goes to where it was going.
    void deliverRelease();

    struct Release
    {
        QPointer<QObject> target;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        ulong timestamp;
    };

    QWidget *m_window;
    QPointer<const Actions> m_actions;
    // The text input the operator entered last, and whether the last key
    // pressed was Tab.
    QPointer<QWidget> m_entered;
    bool m_tabPressed = false;
    // A jog box that a click took the focus from refused what was typed.
    bool m_clickRefusedTyping = false;
    // The text input, or its part, under a click that an open popup took,
    // and where the click was.
    QPointer<QWidget> m_clickedThroughPopup;
    QPoint m_clickedAt;
    std::optional<Release> m_release;
    // The key held down to act and the time stamp of its first press.
    int m_heldKey = 0;
    ulong m_heldSince = 0;
    QTimer m_releaseWait;
    bool m_delivering = false;
    // The event being handed on, and whether it came up to the window.
    QEvent *m_handed = nullptr;
    bool m_handedReachedWindow = false;
};

} // namespace hotkey
