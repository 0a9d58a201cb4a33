#pragma once

#include "input/hotkey/hotkeys.h"

#include <QMap>
#include <QObject>

namespace hotkey {

class SerializableHolder;

// The entries of one group of the hot-key table, by action.
class ActionsGroup : public QObject
{
    Q_OBJECT
public:
    explicit ActionsGroup(HotKeys::Group group, QObject *parent = nullptr);

    HotKeys::Group group() const { return m_group; }
    // The key text of the group, its section in "hotkeys.ini".
    QString name() const { return HotKeys::groupName(m_group); }
    const QMap<HotKeys::Action, SerializableHolder *> &actions() const { return m_actions; }

    // A new entry, owned by the group; it replaces an earlier one of the id.
    SerializableHolder *addAction(HotKeys::Action id, const QString &text);

private:
    HotKeys::Group m_group;
    QMap<HotKeys::Action, SerializableHolder *> m_actions;
};

} // namespace hotkey
