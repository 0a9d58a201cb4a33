#include "input/hotkey/keyfilter.h"

#include "input/hotkey/actions.h"
#include "input/hotkey/joginput.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextEdit>

#include <algorithm>
#include <utility>

namespace hotkey {

namespace {

bool isTextInput(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return !spin->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    return false;
}

// The text input a widget is or is part of: the box or spin box of a line
// edit, the editor of a viewport; null when none.
QWidget *textInputOf(QWidget *widget)
{
    QWidget *parent = widget->parentWidget();
    if (parent && isTextInput(parent) && !qobject_cast<QLineEdit *>(parent))
        return parent;
    return isTextInput(widget) ? widget : nullptr;
}

// Whether a key belongs to a focused text input rather than to the shortcuts.
bool isInputKey(const QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const int key = event->key();
    return !(key >= Qt::Key_F1 && key <= Qt::Key_F35) && key != Qt::Key_ScrollLock;
}

// Inputs that type every key, and controls that jog, carry these, true.
const char typingInputProperty[] = "typesEveryKey";
const char jogButtonProperty[] = "jogButton";

// Whether the input, or the view it edits a cell of, was marked to type
// every key.
bool typesEveryKey(const QWidget *input, const QWidget *window)
{
    for (const QWidget *widget = input; widget && widget != window;
         widget = widget->parentWidget()) {
        if (widget->property(typingInputProperty).toBool())
            return true;
    }
    return false;
}

// A key of the keypad that types a character: a digit, the point or an
// operator. Its Enter, and with Num Lock off its arrows, Home, End and
// Delete, type none.
bool isKeypadCharacter(const QKeyEvent *event)
{
    const QString text = event->text();
    return (event->modifiers() & Qt::KeypadModifier) && text.size() == 1 && text.at(0).isPrint();
}

// The keys with which a value is typed, off the keypad.
bool typesAValue(const QKeyEvent *event)
{
    const int key = event->key();
    return !(event->modifiers() & Qt::KeypadModifier)
        && ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Period
            || key == Qt::Key_Comma);
}

bool isInMessageBox(const QObject *watched)
{
    return watched->isWidgetType()
        && qobject_cast<const QMessageBox *>(static_cast<const QWidget *>(watched)->window());
}

} // namespace

KeyFilter::KeyFilter(QWidget *window, const Actions *actions)
    : QObject(window)
    , m_window(window)
    , m_actions(actions)
{
    m_releaseWait.setSingleShot(true);
    m_releaseWait.setTimerType(Qt::PreciseTimer);
    m_releaseWait.setInterval(repeatWaitMs);
    connect(&m_releaseWait, &QTimer::timeout, this, &KeyFilter::deliverRelease);
    qApp->installEventFilter(this);
}

KeyFilter::~KeyFilter() { qApp->removeEventFilter(this); }

void KeyFilter::markTypingInput(QWidget *input) { input->setProperty(typingInputProperty, true); }

void KeyFilter::markJogButton(QWidget *button) { button->setProperty(jogButtonProperty, true); }

QWidget *KeyFilter::focusedInput() const
{
    QWidget *focus = QApplication::focusWidget();
    return focus && m_window->isAncestorOf(focus) && isTextInput(focus) ? focus : nullptr;
}

QWidget *KeyFilter::focusedTextInput() const
{
    QWidget *input = focusedInput();
    return input && textInputOf(input) == m_entered ? input : nullptr;
}

QWidget *KeyFilter::inputTaking(const QKeyEvent *event) const
{
    QWidget *input = focusedTextInput();
    if (!input || !m_actions)
        return input;
    if (m_actions->actsOverTyping(event))
        return nullptr;
    if (typesEveryKey(m_entered, m_window))
        return input;
    if (m_actions->isEnabled() && isKeypadCharacter(event))
        return nullptr;
    if (dynamic_cast<JogInput *>(m_entered.data()) && m_actions->jogsWith(event)
        && !typesAValue(event))
        return nullptr;
    return input;
}

bool KeyFilter::refusesJogKey(const QKeyEvent *event) const
{
    QWidget *input = focusedInput();
    auto *box = input ? dynamic_cast<JogInput *>(textInputOf(input)) : nullptr;
    return box && m_actions && m_actions->jogsWith(event) && !box->takeTyped(false);
}

bool KeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
        // The press moves the focus as it is delivered; a later move with
        // the Tab reason is Qt's, from a control hidden or disabled.
        if (tab && !m_tabPressed)
            QTimer::singleShot(0, this, [this] { m_tabPressed = false; });
        m_tabPressed = tab;
    }
    if (type == QEvent::FocusIn || type == QEvent::FocusOut)
        onFocusChange(watched, static_cast<QFocusEvent *>(event));
    if (type == QEvent::MouseButtonPress) {
        m_tabPressed = false;
        if (onMousePress(watched, static_cast<QMouseEvent *>(event)))
            return true;
    }
    // The click has ended: a popup it did not close keeps the field from it.
    if (type == QEvent::MouseButtonRelease)
        m_clickedThroughPopup = nullptr;
    if (type == QEvent::Hide && m_clickedThroughPopup && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->windowType() == Qt::Popup
        && !QApplication::activePopupWidget())
        landClick();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (event == m_handed) {
        if (watched == m_window)
            m_handedReachedWindow = true;
        return false;
    }
    if (holdsRelease(watched, key))
        return true;
    if (key->isAutoRepeat() && type != QEvent::KeyRelease && isInMessageBox(watched)) {
        // Taken and dropped: neither a shortcut nor the box sees it.
        key->accept();
        return true;
    }
    // Shortcuts are tried before the key is delivered; the window's own
    // window object passes every key on to a widget, seen next.
    if (!watched->isWidgetType())
        return false;
    // The window's shortcuts act on none of the keys of an open popup, and
    // its keyboard search would take the stop key: the popups close first.
    QWidget *popup = QApplication::activePopupWidget();
    if (popup && m_actions && m_actions->actsOverTyping(key)) {
        closePopups();
        popup = nullptr;
    }
    // Qt hands the grabber the keys of an open list or menu too: Escape
    // would leave the list open. No shortcut of the window acts meanwhile.
    if (popup && type != QEvent::ShortcutOverride && watched == m_window
        && QWidget::keyboardGrabber() == m_window)
        return handToInput(popup->focusWidget() ? popup->focusWidget() : popup, key);
    QWidget *input = inputTaking(key);
    if (!input) {
        if (type != QEvent::ShortcutOverride || !refusesJogKey(key))
            return false;
        // Accepted: no shortcut acts, and the press goes to the window.
        key->accept();
        return true;
    }
    if (type == QEvent::ShortcutOverride) {
        if (!isInputKey(key))
            return false;
        // Accepted: no shortcut acts, and the key is delivered as a press.
        key->accept();
        return true;
    }
    if (watched != m_window || QWidget::keyboardGrabber() != m_window)
        return false;
    return handToInput(input, key);
}

void KeyFilter::onFocusChange(QObject *watched, const QFocusEvent *event)
{
    if (!watched->isWidgetType())
        return;
    QWidget *input = textInputOf(static_cast<QWidget *>(watched));
    if (!input || !m_window->isAncestorOf(input))
        return;
    if (event->lostFocus()) {
        // Left by a click: a jog box takes what was typed into it before the
        // click acts.
        auto *box = dynamic_cast<JogInput *>(input);
        if (box && event->reason() == Qt::MouseFocusReason && !box->takeTyped(true))
            m_clickRefusedTyping = true;
        // Entered until the focus goes elsewhere in the window: a list or
        // another window that has it for a while changes nothing.
        QWidget *next = QApplication::focusWidget();
        if (input == m_entered && next && (next == m_window || m_window->isAncestorOf(next))
            && textInputOf(next) != input)
            m_entered = nullptr;
        return;
    }
    // The window gives the focus back as it is activated or a list closes,
    // and moves it on with the Tab reason from a control hidden or disabled.
    const Qt::FocusReason reason = event->reason();
    const bool tab = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
    const bool givenBack = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
        || reason == Qt::MenuBarFocusReason;
    if (tab ? m_tabPressed : !givenBack)
        m_entered = input;
}

bool KeyFilter::onMousePress(QObject *watched, const QMouseEvent *event)
{
    // The press reaches the window first, and the widget clicked once the
    // focus has moved for it.
    bool refused = std::exchange(m_clickRefusedTyping, false);
    if (!watched->isWidgetType())
        return false;
    // An open popup takes the press to close, and the field under it never
    // gets it: it takes the focus once the popup has gone.
    m_clickedThroughPopup = nullptr;
    if (QApplication::activePopupWidget()) {
        m_clickedThroughPopup = fieldPartAt(event->globalPos());
        m_clickedAt = event->globalPos();
        return false;
    }
    auto *clicked = static_cast<QWidget *>(watched);
    if (QWidget *entered = textInputOf(clicked); entered && m_window->isAncestorOf(entered))
        m_entered = entered;
    QWidget *input = focusedInput();
    if (input && clicked != input && !input->isAncestorOf(clicked) && !isTextInput(clicked)
        && m_window->isAncestorOf(clicked) && !(clicked->focusPolicy() & Qt::ClickFocus)) {
        m_window->setFocus(Qt::MouseFocusReason);
        refused = std::exchange(m_clickRefusedTyping, false);
    }
    return refused && clicked->property(jogButtonProperty).toBool();
}

QWidget *KeyFilter::fieldPartAt(const QPoint &global) const
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    const bool underPopup = std::any_of(windows.cbegin(), windows.cend(), [&global](QWidget *w) {
        return w->windowType() == Qt::Popup && w->isVisible() && w->geometry().contains(global);
    });
    QWidget *under = underPopup ? nullptr : m_window->childAt(m_window->mapFromGlobal(global));
    QWidget *field = under ? textInputOf(under) : nullptr;
    return field && m_window->isAncestorOf(field) ? under : nullptr;
}

void KeyFilter::landClick()
{
    QWidget *under = std::exchange(m_clickedThroughPopup, nullptr);
    QWidget *field = textInputOf(under);
    if (!field || !field->isEnabled())
        return;
    // Entered by the click: where the window was not the active one while
    // the popup was open (after a dialog), the focus comes to the input only
    // as the window is activated again, with the window's reason.
    m_entered = field;
    field->setFocus(Qt::MouseFocusReason);
    // The text cursor goes where the click was, as the click would put it.
    if (auto *edit = qobject_cast<QLineEdit *>(under))
        edit->setCursorPosition(edit->cursorPositionAt(edit->mapFromGlobal(m_clickedAt)));
}

void KeyFilter::closePopups()
{
    while (QWidget *popup = QApplication::activePopupWidget()) {
        if (!popup->close())
            return;
    }
}

bool KeyFilter::handToInput(QWidget *input, QKeyEvent *event)
{
    const QScopedValueRollback<QEvent *> handed(m_handed, event);
    const QScopedValueRollback<bool> reached(m_handedReachedWindow, false);
    QCoreApplication::sendEvent(input, event);
    // A press the input left has come up to the window already; a release
    // must reach it once, whatever the input did with it.
    const bool reachedWindow = m_handedReachedWindow;
    return event->type() == QEvent::KeyPress || reachedWindow;
}

bool KeyFilter::holdsRelease(QObject *watched, QKeyEvent *event)
{
    if (m_delivering || event->isAutoRepeat())
        return false;
    const QEvent::Type type = event->type();
    if (m_release) {
        // The repeat's press: neither it nor the release goes on.
        if (type != QEvent::KeyRelease && event->key() == m_release->key
            && event->timestamp() == m_release->timestamp) {
            if (type == QEvent::KeyPress) {
                m_releaseWait.stop();
                m_release.reset();
            }
            event->accept();
            return true;
        }
        deliverRelease();
    }
    // A time stamp of 0 tells nothing (a key sent by the program itself).
    if (event->timestamp() == 0 || !watched->isWidgetType() || !m_actions
        || !m_actions->jogsWith(event) || inputTaking(event))
        return false;
    // Offered to the shortcuts first, which may take the press.
    if (type != QEvent::KeyRelease) {
        if (event->key() != m_heldKey) {
            m_heldKey = event->key();
            m_heldSince = event->timestamp();
        }
        return false;
    }
    if (event->key() != m_heldKey)
        return false;
    if (event->timestamp() - m_heldSince < repeatDelayMs) {
        m_heldKey = 0;
        return false;
    }
    m_release
        = Release { watched, event->key(), event->modifiers(), event->text(), event->timestamp() };
    m_releaseWait.start();
    return true;
}

void KeyFilter::deliverRelease()
{
    m_releaseWait.stop();
    const std::optional<Release> release = std::exchange(m_release, std::nullopt);
    if (!release)
        return;
    m_heldKey = 0;
    if (!release->target)
        return;
    QKeyEvent event(QEvent::KeyRelease, release->key, release->modifiers, release->text);
    event.setTimestamp(release->timestamp);
    const QScopedValueRollback<bool> delivering(m_delivering, true);
    QCoreApplication::sendEvent(release->target, &event);
}

} // namespace hotkey
