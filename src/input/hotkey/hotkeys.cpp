/*
 * Gives enum values their names through Qt's meta-objects; an unknown value gives an empty text.
 */
#include "input/hotkey/hotkeys.h"

#include <QMetaEnum>

namespace hotkey {

QString HotKeys::actionName(int action)
{
    return QString::fromLatin1(QMetaEnum::fromType<Action>().valueToKey(action));
}

QString HotKeys::groupName(int group)
{
    return QString::fromLatin1(QMetaEnum::fromType<Group>().valueToKey(group));
}

// Relies on the moves standing together in the enum.
bool HotKeys::isMoveAction(int action) { return action >= JOG_X_LEFT && action <= JOG_A_AHEAD; }

} // namespace hotkey
