#include "input/hotkey/actionsgroup.h"

#include "input/hotkey/action.h"

namespace hotkey {

ActionsGroup::ActionsGroup(HotKeys::Group group, QObject *parent)
    : QObject(parent)
    , m_group(group)
{ }

SerializableHolder *ActionsGroup::addAction(HotKeys::Action id, const QString &text)
{
    delete m_actions.value(id);
    auto *holder = new Action(id, text, this);
    m_actions.insert(id, holder);
    return holder;
}

} // namespace hotkey
