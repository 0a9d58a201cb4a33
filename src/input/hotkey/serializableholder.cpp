#include "input/hotkey/serializableholder.h"

namespace hotkey {

namespace {

const QLatin1String activePrefix("active_");
constexpr int flagPosition = 7;
constexpr int keysPosition = 11;

} // namespace

SerializableHolder::SerializableHolder(HotKeys::Action id, const QString &text, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_name(HotKeys::actionName(id))
    , m_text(text)
{ }

void SerializableHolder::setKeySequence(const QKeySequence &keySequence)
{
    if (m_keySequence == keySequence)
        return;
    m_keySequence = keySequence;
    Q_EMIT hotkeysChanged();
}

QString SerializableHolder::toValue() const
{
    return QStringLiteral("active_%1 | ").arg(m_active ? 1 : 0)
        + m_keySequence.toString(QKeySequence::PortableText);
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
    setKeySequence(QKeySequence(keys, QKeySequence::NativeText));
    m_active = active;
}

} // namespace hotkey
