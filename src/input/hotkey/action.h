#pragma once

#include "input/hotkey/serializableholder.h"

#include <functional>
#include <utility>

class IKeyPress;
class QAction;
class QWidget;

namespace hotkey {

class HotKey;

// An entry of the hot-key table that something can perform: started when one
// of its keys goes down or its menu entry is chosen, finished when the key is
// released. A move action is started again at every auto-repeat of its key;
// any other acts once per press. Its key-press object reports only the first
// press and the last release.
class Action : public SerializableHolder
{
    Q_OBJECT
public:
    Action(HotKeys::Action id, const QString &text, QObject *parent = nullptr);

    IKeyPress *keyPress() const { return m_keyPress; }
    // The hot key's presses and releases start and finish this action; its
    // auto-repeats only for a move action.
    void attachHotKey(HotKey *hotKey);

    // "&" with mnemonic, the shown text and, after a tab, the combinations.
    QString menuText(bool mnemonic) const;
    // The menu entry follows the text and keys; choosing it performs the
    // action once, and a key press triggers the entry once.
    void associate(QAction *action);
    // A new QAction, child of parent, associated with this action.
    QAction *createQAction(QWidget *parent, bool mnemonic);
    // Runs function unless it is already running for this action.
    void triggerGuard(const std::function<void()> &function);

    // While when() holds, the action's keys act wherever the focus is in the
    // window, in a text input too: the stop key while a jog runs.
    void setActsOverTyping(std::function<bool()> when) { m_actsOverTyping = std::move(when); }
    bool actsOverTyping() const { return isEnabled() && m_actsOverTyping && m_actsOverTyping(); }
    // Whether the action's keys act from the keypad with Num Lock off too,
    // where the keypad sends other keys for them: the stop key, which must
    // stop whatever Num Lock says.
    void setNumLockFree(bool free);
    bool isNumLockFree() const { return m_numLockFree; }

Q_SIGNALS:
    void started(bool autoRepeat);
    void finished(bool autoRepeat);

protected:
    void onHotKeyCreated(HotKey *hotKey) override;

private:
    bool m_guard = false;
    IKeyPress *m_keyPress;
    std::function<bool()> m_actsOverTyping;
    bool m_numLockFree = false;
};

} // namespace hotkey
