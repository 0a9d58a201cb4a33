/*
 * Creates the entries of one group and files them by action id, actions in both maps and modifier
 * entries among the holders only.
 */
#include "input/hotkey/actionsgroup.h"

#include "input/hotkey/action.h"
#include "input/hotkey/modifierhotkeys.h"

namespace hotkey {

ActionsGroup::ActionsGroup(HotKeys::Group group, const QString &text, QObject *parent)
    : QObject(parent)
    , m_group(group)
    , m_name(HotKeys::groupName(group))
    , m_text(text)
{ }

Action *ActionsGroup::addAction(HotKeys::Action id, const QString &text)
{
    // Deletes whatever held the id, action or modifier entry; null for a new id.
    delete m_holders.take(id);
    auto *action = new Action(id, text, this);
    action->setFactory(m_factory);
    m_actions.insert(id, action);
    m_holders.insert(id, action);
    return action;
}

ModifierHotkeys *ActionsGroup::addModifier(HotKeys::Action id, const QString &text,
    const QString &modifier, const QList<Action *> &targets)
{
    delete m_holders.take(id);
    // Both maps point at the same object, so the deleted action must leave this one too.
    m_actions.remove(id);
    // Adopted by the group only if it has no parent yet.
    auto *entry = new ModifierHotkeys(id, text, modifier, targets);
    if (!entry->parent())
        entry->setParent(this);
    m_holders.insert(id, entry);
    return entry;
}

void ActionsGroup::setPermanent(bool allowDeactivation)
{
    for (Action *action : qAsConst(m_actions))
        action->setPermanent(allowDeactivation);
}

} // namespace hotkey
