#pragma once

#include "input/hotkey/serializableholder.h"

namespace hotkey {

class Action;

// The combinations of a move action with a modifier in front; their hot keys
// start and finish the action itself. Nothing of it is saved.
class ExternalHotkeys : public HotKeysHolder
{
    Q_OBJECT
public:
    ExternalHotkeys(const QString &text, Action *target);

    Action *target() const { return m_target; }

protected:
    void onHotKeyCreated(HotKey *hotKey) override;

private:
    Action *m_target;
};

// A held modifier ("Alt", "Ctrl") that lets the move keys work with it: for
// every target it keeps the target's combinations with the modifier in
// front, rebuilt whenever the target's change. It holds no combinations of
// its own; its switch, execution and active blockers reach those holders.
class ModifierHotkeys : public SerializableHolder
{
    Q_OBJECT
public:
    // The parent is the first target's parent.
    ModifierHotkeys(HotKeys::Action id, const QString &text, const QString &modifier,
        const QList<Action *> &targets);

    QString modifier() const { return m_modifier; }
    const QList<ExternalHotkeys *> &externals() const { return m_externals; }

    void addTarget(Action *action);
    void updateExternal(ExternalHotkeys *external);

    void setEnabled(bool enabled, Blocker blocker) override;

private:
    QString m_modifier;
    QList<ExternalHotkeys *> m_externals;
};

} // namespace hotkey
