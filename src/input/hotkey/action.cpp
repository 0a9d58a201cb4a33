/*
 * Joins hot keys, menu entries and a key-press object to one pair of signals, started and
 * finished. Keys emit them directly, and a chosen menu entry emits both in a row. Since a key
 * press also triggers the menu entry, a shared guard stops the two from calling each other
 * endlessly.
 */
#include "input/hotkey/action.h"

#include "input/hotkey/hotkey.h"
#include "util/ikeypress.h"

#include <QAction>

namespace hotkey {

Action::Action(HotKeys::Action id, const QString &text, QObject *parent)
    : SerializableHolder(id, text, parent)
    , m_keyPress(new IKeyPress(this))
{
    connect(this, &Action::started, this, [this](bool autoRepeat) {
        if (!autoRepeat)
            Q_EMIT m_keyPress->pressed();
    });
    connect(this, &Action::finished, this, [this](bool autoRepeat) {
        if (!autoRepeat)
            Q_EMIT m_keyPress->released();
    });
}

void Action::attachHotKey(HotKey *hotKey)
{
    hotKey->setAutoRepeat(HotKeys::isMoveAction(id()));
    hotKey->setNumLockFree(m_numLockFree);
    connect(hotKey, &HotKey::pressed, this, &Action::started);
    connect(hotKey, &HotKey::released, this, &Action::finished);
}

void Action::onHotKeyCreated(HotKey *hotKey) { attachHotKey(hotKey); }

void Action::setNumLockFree(bool free)
{
    // Remembered for keys created later, which take it over in attachHotKey().
    m_numLockFree = free;
    for (HotKey *hotKey : hotKeys())
        hotKey->setNumLockFree(free);
}

QString Action::menuText(bool mnemonic) const
{
    // With the text "Stop" and the key F2, the mnemonic form is "&Stop", a tab and "F2".
    QString result = mnemonic ? QStringLiteral("&") + text() : text();
    const QKeySequence keys = keySequence();
    if (!keys.isEmpty())
        result += QLatin1Char('\t') + keys.toString(QKeySequence::PortableText);
    return result;
}

void Action::triggerGuard(const std::function<void()> &function)
{
    if (m_guard)
        return;
    m_guard = true;
    // The destructor resets the flag even when function throws; otherwise the action would stay
    // blocked.
    struct Clear
    {
        bool &flag;
        ~Clear() { flag = false; }
    } clear { m_guard };
    function();
}

void Action::associate(QAction *action)
{
    // Read before setText() replaces the text, and kept for later updates.
    const bool mnemonic = action->text().startsWith(QLatin1Char('&'));
    action->setText(menuText(mnemonic));
    connect(action, &QAction::triggered, this, [this] {
        triggerGuard([this] {
            Q_EMIT started(false);
            Q_EMIT finished(false);
        });
    });
    // Triggering the entry emits triggered, whose handler above finds the guard set and does not
    // start the action again.
    connect(this, &Action::started, action,
        [this, action] { triggerGuard([action] { action->activate(QAction::Trigger); }); });
    connect(this, &HotKeysHolder::hotkeysChanged, action,
        [this, action, mnemonic] { action->setText(menuText(mnemonic)); });
}

QAction *Action::createQAction(QWidget *parent, bool mnemonic)
{
    auto *action = new QAction(menuText(mnemonic), parent);
    associate(action);
    return action;
}

} // namespace hotkey
