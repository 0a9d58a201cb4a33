/*
 * Spreads each group's text over its run of keys and lets the setter decide, key by key, what
 * reaches the map. The subclasses look up the key's name and read the axis letter or encoder
 * number from it. A key for an axis or encoder the board lacks is skipped quietly, while a
 * malformed name throws.
 */
#include "setters.h"

#include "config.h"
#include "configkeys.h"
#include "controller/axisid.h"
#include "controller/cncinfo.h"

#include <stdexcept>

namespace controller::config {

namespace {

QStringList keyNameParts(int key)
{
    return QString::fromLatin1(keyName(key)).split(QLatin1Char('_'));
}

} // namespace

void Setter::set(int key, const QString &text) { m_target->insert(key, text); }

void AxisSetter::set(int key, const QString &text)
{
    // The tables are written against the key names; a name that breaks the
    // naming rule is a fault of the table, not of the board.
    const QString lastPart = keyNameParts(key).constLast();
    if (lastPart.isEmpty())
        throw std::runtime_error("Invalid key name, fix group names");
    // Only the first letter counts, so a last part of "X1" or "X2" means axis X.
    const int axis = axisIdFromString(lastPart.left(1));
    if (axis < 0)
        throw std::runtime_error("Invalid axis name, fix group names");
    if (axis < m_count && isAxisEnabled(axis))
        Setter::set(key, text);
}

bool AxisSetter::isAxisEnabled(int) const { return true; }

void EncoderSetter::set(int key, const QString &text)
{
    const QStringList parts = keyNameParts(key);
    bool ok = false;
    const int encoder = parts.size() > 1 ? parts.at(1).toInt(&ok, 10) : 0;
    // Checked before the board's count, so a wrong table entry throws however few encoders the
    // board has.
    if (!ok || encoder < 0 || encoder > 5)
        throw std::runtime_error("Invalid encoder number, fix group names");
    if (encoder < m_count)
        Setter::set(key, text);
}

bool AutosquaringSetter::isAxisEnabled(int axis) const { return m_info->isAutosquared(axis); }

void setGroups(Setter &setter, const QList<ValueGroup> &groups)
{
    for (const ValueGroup &group : groups) {
        const QString text = std::visit([](auto value) { return settingText(value); }, group.value);
        for (int i = 0; i < group.keyCount; ++i)
            setter.set(group.firstKey + i, text);
    }
}

} // namespace controller::config
