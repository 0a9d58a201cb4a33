#pragma once

#include "input/hotkey/hotkeys.h"

#include <QMap>
#include <QObject>

namespace hotkey {

class ActionsGroup;
class SerializableHolder;

// The hot-key registry: the four groups with every entry that "hotkeys.ini"
// keeps, each without keys until they are set or loaded.
class Actions : public QObject
{
    Q_OBJECT
public:
    explicit Actions(QObject *parent = nullptr);

    const QMap<HotKeys::Group, ActionsGroup *> &groups() const { return m_groups; }
    // The entry of that action, or null.
    SerializableHolder *holder(HotKeys::Action id) const;

private:
    QMap<HotKeys::Group, ActionsGroup *> m_groups;
};

} // namespace hotkey
