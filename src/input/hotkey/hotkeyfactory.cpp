/*
 * Registers one creator, plain or bound to a window, and runs it for each combination.
 */
#include "input/hotkey/hotkeyfactory.h"

#include "input/hotkey/hotkey.h"

#include <QPointer>
#include <QWidget>

namespace hotkey {

void HotkeyFactory::registerType(QObject *context)
{
    if (!context) {
        m_creators.registerType<HotKey, HotKey, QKeySequence, QObject *>();
        return;
    }
    auto *window = qobject_cast<QWidget *>(context);
    if (!window)
        return;
    // Guarded because the creator may outlive the window; a hot key made after that gets null and
    // listens to nothing.
    const QPointer<QWidget> guarded(window);
    m_creators.registerCreator<HotKey, QKeySequence, QObject *>(
        [guarded](const QKeySequence &keySequence, QObject *const &parent) -> HotKey * {
            return new ShortcutHotKey(keySequence, guarded, parent);
        });
}

HotKey *HotkeyFactory::create(const QKeySequence &keySequence, QObject *parent) const
{
    return m_creators.create<HotKey>(keySequence, parent);
}

} // namespace hotkey
