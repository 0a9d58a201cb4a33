#include "input/hotkey/serializableholder.h"

#include <QDebug>

namespace hotkey {

namespace {

const QLatin1String activePrefix("active_");
constexpr int flagPosition = 7;
constexpr int keysPosition = 11;

// The combinations of text that Qt can read. Qt keeps an unreadable one as an
// unknown key that saves as nothing, so "ScrollLock, Foo" would come back as
// "ScrollLock, " and then as "ScrollLock": it is dropped here, once.
QKeySequence readableKeys(const QString &name, const QString &text)
{
    const QKeySequence parsed(text, QKeySequence::NativeText);
    int keys[4] = {};
    int count = 0;
    for (int i = 0; i < parsed.count(); ++i) {
        if ((parsed[uint(i)] & ~int(Qt::KeyboardModifierMask)) != Qt::Key_unknown)
            keys[count++] = parsed[uint(i)];
    }
    if (count == parsed.count())
        return parsed;
    qWarning().noquote() << "[hotkeys]" << name << "drops the keys it cannot read in" << text;
    return QKeySequence(keys[0], keys[1], keys[2], keys[3]);
}

} // namespace

SerializableHolder::SerializableHolder(HotKeys::Action id, const QString &text, QObject *parent)
    : HotKeysHolder(text, parent)
    , m_id(id)
    , m_name(HotKeys::actionName(id))
{ }

QString SerializableHolder::toValue() const
{
    return QStringLiteral("active_%1 | ").arg(isActive() ? 1 : 0)
        + keySequence().toString(QKeySequence::PortableText);
}

void SerializableHolder::fromValue(const QString &value)
{
    if (value.isEmpty())
        return;
    bool active = true;
    QString keys = value;
    if (value.startsWith(activePrefix)) {
        active = value.size() <= flagPosition || value.at(flagPosition) != QLatin1Char('0');
        keys = value.mid(keysPosition);
    }
    if (factory())
        setKeySequence(readableKeys(m_name, keys));
    setActive(active);
}

bool SerializableHolder::assign(const SerializableHolder &other)
{
    if (other.m_id != m_id)
        return false;
    const QKeySequence keys = other.keySequence();
    const bool keysDiffer = keys != keySequence();
    const bool activeDiffers = other.isActive() != isActive();
    if (!keysDiffer && !activeDiffers)
        return false;
    if (keysDiffer)
        setKeySequence(keys);
    if (activeDiffers)
        setActive(other.isActive());
    return true;
}

} // namespace hotkey
