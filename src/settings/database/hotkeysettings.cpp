/*
 * Copies hot keys between the registry and an ini file, keyed by group name and entry name. The
 * path load builds by hand, such as "Jog/Stop", must equal what beginGroup and setValue produce in
 * save.
 */
#include "settings/database/hotkeysettings.h"

#include "input/hotkey/actions.h"
#include "input/hotkey/actionsgroup.h"
#include "input/hotkey/serializableholder.h"
#include "util/applicationdirectory.h"

HotKeySettings::HotKeySettings()
    : Settings(applicationDirectory() + QStringLiteral("/hotkeys.ini"))
{ }

void HotKeySettings::load(hotkey::Actions &actions)
{
    for (const hotkey::ActionsGroup *group : actions.groups()) {
        for (hotkey::SerializableHolder *holder : group->holders()) {
            const QString key = group->name() + QLatin1Char('/') + holder->name();
            if (contains(key))
                holder->fromValue(value(key, QString()).toString());
        }
    }
}

void HotKeySettings::save(const hotkey::Actions &actions)
{
    // Drops entries the registry no longer has; without it they would stay in the file.
    clear();
    for (const hotkey::ActionsGroup *group : actions.groups()) {
        beginGroup(group->name());
        for (const hotkey::SerializableHolder *holder : group->holders())
            setValue(holder->name(), holder->toValue());
        endGroup();
    }
}
