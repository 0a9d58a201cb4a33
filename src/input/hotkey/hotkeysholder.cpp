/*
 * Turns key text into one hot key per combination and decides whether they may fire. Text is
 * parsed as a key sequence, split into pieces, and each piece becomes a hot key made by the
 * factory, so the factory must be set before keys are added. Blockers are kept as bits of one
 * mask, and a change of the mask reaches the hot keys only when the resulting on/off state flips.
 */
#include "input/hotkey/hotkeysholder.h"

#include "input/hotkey/hotkey.h"
#include "input/hotkey/hotkeyfactory.h"

#include <QMetaEnum>

namespace hotkey {

namespace {

const QString combinationSeparator = QStringLiteral(", ");

} // namespace

QStringList splitKeySequence(const QKeySequence &keySequence)
{
    return keySequence.toString(QKeySequence::PortableText)
        .split(combinationSeparator, Qt::SkipEmptyParts);
}

HotKeysHolder::HotKeysHolder(const QString &text, QObject *parent)
    : QObject(parent)
    , m_text(text)
{ }

bool HotKeysHolder::addCombinations(const QString &text)
{
    const QStringList pieces = splitKeySequence(QKeySequence(text, QKeySequence::NativeText));
    if (pieces.isEmpty())
        return false;
    // Kept as it was given, and only while still empty, so later additions and replacements leave
    // the first text in place.
    if (m_defaultKeys.isEmpty())
        m_defaultKeys = text;
    for (const QString &piece : pieces)
        addHotKey(QKeySequence(piece, QKeySequence::NativeText));
    return true;
}

void HotKeysHolder::addKeys(const QString &text)
{
    if (addCombinations(text))
        Q_EMIT hotkeysChanged();
}

void HotKeysHolder::setKeySequence(const QKeySequence &keySequence)
{
    // Read before the clearing, which would otherwise hide that there were keys to drop.
    const bool hadKeys = !m_hotKeys.isEmpty();
    clearHotKeys();
    // Emptied too: whoever follows the keys (menus, modifier combinations)
    // must drop the old ones.
    if (addCombinations(keySequence.toString(QKeySequence::PortableText)) || hadKeys)
        Q_EMIT hotkeysChanged();
}

QList<QKeySequence> HotKeysHolder::keySequences() const
{
    QList<QKeySequence> result;
    result.reserve(m_hotKeys.size());
    for (const HotKey *hotKey : m_hotKeys)
        result << hotKey->keySequence();
    return result;
}

QKeySequence HotKeysHolder::keySequence() const
{
    QStringList texts;
    for (const HotKey *hotKey : m_hotKeys)
        texts << hotKey->keySequence().toString(QKeySequence::PortableText);
    return QKeySequence(texts.join(combinationSeparator), QKeySequence::NativeText);
}

void HotKeysHolder::addHotKey(const QKeySequence &keySequence)
{
    // An entry without a factory (a modifier entry) holds no keys of its own.
    if (keySequence.isEmpty() || !m_factory)
        return;
    HotKey *hotKey = m_factory->create(keySequence, this);
    // A hot key added while a blocker is in force starts disabled, since updateEnabled acts only
    // on a change of state.
    hotKey->setEnabled(m_enabled);
    m_hotKeys.append(hotKey);
    onHotKeyCreated(hotKey);
}

void HotKeysHolder::clearHotKeys()
{
    while (!m_hotKeys.isEmpty())
        delete m_hotKeys.takeFirst();
}

void HotKeysHolder::setActive(bool active)
{
    if (m_active == active)
        return;
    // Recorded even when ACTIVE is ignored: the entry then reports inactive while its keys still
    // fire.
    m_active = active;
    setEnabled(active, ACTIVE);
}

void HotKeysHolder::setEnabled(bool enabled, Blocker blocker)
{
    // Lifting works for an ignored blocker too, so one already in force can still end. With SWITCH
    // and EXECUTION set the mask is 1 | 4 = 5; lifting SWITCH leaves 4 and the keys stay off.
    if (enabled)
        m_blockers &= ~bit(blocker);
    else if (!(m_ignored & bit(blocker)))
        m_blockers |= bit(blocker);
    updateEnabled();
}

void HotKeysHolder::ignoreBlocker(Blocker blocker) { m_ignored |= bit(blocker); }

void HotKeysHolder::setPermanent(bool allowDeactivation)
{
    const QMetaEnum blockers = QMetaEnum::fromType<Blocker>();
    // The three blockers give 1 | 2 | 4 = 7; with deactivation allowed, ACTIVE is taken out again,
    // leaving 5.
    for (int i = 0; i < blockers.keyCount(); ++i)
        m_ignored |= bit(Blocker(blockers.value(i)));
    if (allowDeactivation)
        m_ignored &= ~bit(ACTIVE);
}

void HotKeysHolder::updateEnabled()
{
    const bool enabled = m_blockers == 0;
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    for (HotKey *hotKey : qAsConst(m_hotKeys))
        hotKey->setEnabled(enabled);
}

void HotKeysHolder::onHotKeyCreated(HotKey *) { }

} // namespace hotkey
