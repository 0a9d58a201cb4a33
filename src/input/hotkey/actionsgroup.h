#pragma once

#include "input/hotkey/hotkeys.h"

#include <QMap>
#include <QObject>

namespace hotkey {

class Action;
class HotkeyFactory;
class ModifierHotkeys;
class SerializableHolder;

// The entries of one group of the hot-key table: its actions, and its
// holders (the actions with the modifier entries), by action. The group's
// key text is its section in "hotkeys.ini".
class ActionsGroup : public QObject
{
    Q_OBJECT
public:
    ActionsGroup(HotKeys::Group group, const QString &text, QObject *parent = nullptr);

    void setFactory(HotkeyFactory *factory) { m_factory = factory; }

    HotKeys::Group group() const { return m_group; }
    QString name() const { return m_name; }
    QString text() const { return m_text; }
    const QMap<HotKeys::Action, Action *> &actions() const { return m_actions; }
    const QMap<HotKeys::Action, SerializableHolder *> &holders() const { return m_holders; }

    // A new action, owned by the group; it replaces an earlier one of the id.
    Action *addAction(HotKeys::Action id, const QString &text);
    // A new modifier entry for the targets, a holder only.
    ModifierHotkeys *addModifier(HotKeys::Action id, const QString &text, const QString &modifier,
        const QList<Action *> &targets);
    // Every action of the group ignores every blocker (but ACTIVE when
    // allowDeactivation).
    void setPermanent(bool allowDeactivation);

private:
    HotKeys::Group m_group;
    QString m_name;
    QString m_text;
    QMap<HotKeys::Action, Action *> m_actions;
    QMap<HotKeys::Action, SerializableHolder *> m_holders;
    HotkeyFactory *m_factory = nullptr;
};

} // namespace hotkey
