#pragma once

#include "input/hotkey/hotkeys.h"
#include "input/hotkey/hotkeysholder.h"

namespace hotkey {

// An entry of the hot-key table that "hotkeys.ini" keeps: its id names it
// there, and its combinations with the user's on/off choice make its value.
class SerializableHolder : public HotKeysHolder
{
    Q_OBJECT
public:
    SerializableHolder(HotKeys::Action id, const QString &text, QObject *parent = nullptr);

    HotKeys::Action id() const { return m_id; }
    // The key text of the id, the entry's key in "hotkeys.ini".
    QString name() const { return m_name; }

    // "active_1 | " or "active_0 | " and the combinations in portable text.
    QString toValue() const;
    // An empty text changes nothing. A text starting with "active_" takes
    // the flag from its 8th character ("0" is off) and the combinations from
    // its 12th on; any other text is all combinations, and on. Combinations
    // are read as native text; those Qt cannot read are dropped with a
    // warning. An entry without a factory (a modifier entry) takes the flag
    // only.
    void fromValue(const QString &value);
    // Takes the combinations and the flag of the same entry of another
    // registry; true when this one changed.
    bool assign(const SerializableHolder &other);

private:
    HotKeys::Action m_id;
    QString m_name;
};

} // namespace hotkey
