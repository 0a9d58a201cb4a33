/*
 * Builds and maintains copies of other actions' key combinations with a modifier in front. One
 * holder is made per target, and the hot keys it creates are attached to the target rather than to
 * the modifier entry. A change of the target's combinations rebuilds the holder's whole set, and
 * switching the entry on or off is passed on to the holders.
 */
#include "input/hotkey/modifierhotkeys.h"

#include "input/hotkey/action.h"

namespace hotkey {

ExternalHotkeys::ExternalHotkeys(const QString &text, Action *target)
    : HotKeysHolder(text, target)
    , m_target(target)
{
    setFactory(target->factory());
}

void ExternalHotkeys::onHotKeyCreated(HotKey *hotKey) { m_target->attachHotKey(hotKey); }

ModifierHotkeys::ModifierHotkeys(HotKeys::Action id, const QString &text, const QString &modifier,
    const QList<Action *> &targets)
    : SerializableHolder(id, text, targets.isEmpty() ? nullptr : targets.constFirst()->parent())
    , m_modifier(modifier)
{
    for (Action *target : targets)
        addTarget(target);
}

void ModifierHotkeys::addTarget(Action *action)
{
    auto *external = new ExternalHotkeys(text(), action);
    connect(action, &HotKeysHolder::hotkeysChanged, external,
        [this, external] { updateExternal(external); });
    // The signal reports later changes only, so the combinations the target already has are taken
    // over here.
    updateExternal(external);
    m_externals.append(external);
}

void ModifierHotkeys::updateExternal(ExternalHotkeys *external)
{
    // With the modifier "Alt", a target on "Left" and "A" gives "Alt+Left, Alt+A".
    QStringList texts;
    for (const QKeySequence &keys : external->target()->keySequences())
        texts << m_modifier + QLatin1Char('+') + keys.toString(QKeySequence::PortableText);
    external->setKeySequence(
        QKeySequence(texts.join(QStringLiteral(", ")), QKeySequence::NativeText));
}

void ModifierHotkeys::setEnabled(bool enabled, Blocker blocker)
{
    SerializableHolder::setEnabled(enabled, blocker);
    for (ExternalHotkeys *external : qAsConst(m_externals))
        external->setEnabled(enabled, blocker);
}

} // namespace hotkey
