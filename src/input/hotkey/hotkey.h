#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>

class QShortcut;
class QWidget;

namespace hotkey {

// The key the keypad sends for one it carries while Num Lock is off (Clear
// for 5, Left for 4); 0 for a key it does not carry.
int numLockOffKey(int key);

// One key combination of a hot-key entry. A plain hot key only holds it
// (the editor's working copy); a shortcut hot key listens to a window.
class HotKey : public QObject
{
    Q_OBJECT
public:
    HotKey(const QKeySequence &keySequence, QObject *parent = nullptr);

    QKeySequence keySequence() const { return m_keySequence; }
    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    // Whether a held key's auto-repeats press it again; they do unless told
    // otherwise. A plain hot key never fires and keeps nothing of it.
    virtual void setAutoRepeat(bool autoRepeat);
    // Whether the combination's key on the keypad presses it with Num Lock
    // off too; it does not unless told. A plain hot key keeps nothing of it.
    virtual void setNumLockFree(bool free);

Q_SIGNALS:
    void pressed(bool autoRepeat);
    void released(bool autoRepeat);

private:
    QKeySequence m_keySequence;
    bool m_enabled = true;
};

// A hot key on a window's keyboard: its QShortcut (a child of the window)
// reports the first press and every auto-repeat; the window's key releases
// and its deactivation end the press. A held key gives pressed(false), then
// per auto-repeat released(true) and pressed(true), then released(false);
// without auto-repeat only released(true) for each. An auto-repeat after the
// press ended starts nothing: a key held on past a release must not start
// its action again.
class ShortcutHotKey : public HotKey
{
    Q_OBJECT
public:
    ShortcutHotKey(const QKeySequence &keySequence, QWidget *window, QObject *parent = nullptr);
    ~ShortcutHotKey() override;

    void setEnabled(bool enabled) override;
    void setAutoRepeat(bool autoRepeat) override;
    void setNumLockFree(bool free) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void activate();

    QPointer<QShortcut> m_shortcut;
    // The same for the key the keypad sends with Num Lock off, when asked.
    QPointer<QShortcut> m_numLockOffShortcut;
    QPointer<QWidget> m_window;
    Qt::ShortcutContext m_context = Qt::WindowShortcut;
    bool m_pressed = false;
    // Whether the key press the window was last offered repeats.
    bool m_repeatOffered = false;
};

} // namespace hotkey
