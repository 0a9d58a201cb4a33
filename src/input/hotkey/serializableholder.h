#pragma once

#include "input/hotkey/hotkeys.h"

#include <QKeySequence>
#include <QObject>

namespace hotkey {

// The key combinations of one entry of the hot-key table with the user's
// on/off choice, and their value text in "hotkeys.ini". Combinations go
// through one QKeySequence, so an entry holds at most four.
class SerializableHolder : public QObject
{
    Q_OBJECT
public:
    SerializableHolder(HotKeys::Action id, const QString &text, QObject *parent = nullptr);

    HotKeys::Action id() const { return m_id; }
    // The key text of the id, the entry's key in "hotkeys.ini".
    QString name() const { return m_name; }
    QString text() const { return m_text; }

    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    QKeySequence keySequence() const { return m_keySequence; }
    void setKeySequence(const QKeySequence &keySequence);

    // "active_1 | " or "active_0 | " and the combinations in portable text.
    QString toValue() const;
    // An empty text changes nothing. A text starting with "active_" takes
    // the flag from its 8th character ("0" is off) and the combinations from
    // its 12th on; any other text is all combinations, and on. Combinations
    // are read as native text; those Qt cannot read are dropped with a
    // warning.
    void fromValue(const QString &value);

Q_SIGNALS:
    void hotkeysChanged();

private:
    HotKeys::Action m_id;
    QString m_name;
    QString m_text;
    bool m_active = true;
    QKeySequence m_keySequence;
};

} // namespace hotkey
