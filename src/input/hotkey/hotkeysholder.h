#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QStringList>

namespace hotkey {

class HotKey;
class HotkeyFactory;

// The texts of the single combinations of a sequence, in portable text.
QStringList splitKeySequence(const QKeySequence &keySequence);

// The key combinations of one entry of the hot-key table, one hot key each,
// and whether they may fire: they are on exactly while no blocker is in
// force. Combinations go through one QKeySequence, so an entry holds at most
// four. Texts are written as portable text and read as native text.
class HotKeysHolder : public QObject
{
    Q_OBJECT
public:
    enum Blocker { SWITCH = 0, ACTIVE = 1, EXECUTION = 2 };
    Q_ENUM(Blocker)

    explicit HotKeysHolder(const QString &text, QObject *parent = nullptr);

    void setFactory(HotkeyFactory *factory) { m_factory = factory; }
    HotkeyFactory *factory() const { return m_factory; }

    QString text() const { return m_text; }
    // The text of the first addKeys that gave a combination.
    QString defaultKeys() const { return m_defaultKeys; }
    bool isActive() const { return m_active; }
    bool isEnabled() const { return m_enabled; }
    bool isEditable() const { return m_editable; }
    bool canDeactivate() const { return !(m_ignored & bit(ACTIVE)); }

    // Adds the combinations of a native text; hotkeysChanged once when there
    // were any.
    void addKeys(const QString &text);
    // Replaces every combination; hotkeysChanged whenever they changed.
    void setKeySequence(const QKeySequence &keySequence);
    QList<QKeySequence> keySequences() const;
    QKeySequence keySequence() const;
    const QList<HotKey *> &hotKeys() const { return m_hotKeys; }

    void addHotKey(const QKeySequence &keySequence);
    void clearHotKeys();

    // The user's choice; off blocks the entry unless it ignores ACTIVE.
    void setActive(bool active);
    virtual void setEnabled(bool enabled, Blocker blocker);
    // From now on the blocker is not taken; one in force stays.
    void ignoreBlocker(Blocker blocker);
    // Ignores every blocker, or every one but ACTIVE.
    void setPermanent(bool allowDeactivation);
    void setEditable(bool editable) { m_editable = editable; }
    void updateEnabled();

Q_SIGNALS:
    void hotkeysChanged();

protected:
    virtual void onHotKeyCreated(HotKey *hotKey);

private:
    static constexpr unsigned bit(Blocker blocker) { return 1u << blocker; }
    // Steps of addKeys without the signal; false when nothing was added.
    bool addCombinations(const QString &text);

    HotkeyFactory *m_factory = nullptr;
    bool m_active = true;
    bool m_enabled = true;
    bool m_editable = true;
    unsigned m_blockers = 0;
    unsigned m_ignored = 0;
    QString m_defaultKeys;
    QList<HotKey *> m_hotKeys;
    QString m_text;
};

} // namespace hotkey
