#include "input/hotkey/actionsgroup.h"

#include "input/hotkey/serializableholder.h"

namespace hotkey {

ActionsGroup::ActionsGroup(HotKeys::Group group, QObject *parent)
    : QObject(parent)
    , m_group(group)
{ }

SerializableHolder *ActionsGroup::addAction(HotKeys::Action id, const QString &text)
{
    delete m_actions.value(id);
    auto *holder = new SerializableHolder(id, text, this);
    m_actions.insert(id, holder);
    return holder;
}

} // namespace hotkey
