#pragma once

#include "settings/settings.h"

namespace hotkey {
class Actions;
}

// The file "hotkeys.ini" in the application directory: one section per group
// of the hot-key registry, one value text per entry. Create one for a load or
// a save; the file is written when it is destroyed.
class HotKeySettings : public Settings
{
public:
    HotKeySettings();

    // Hands every value the file holds for an entry of the registry to that
    // entry; entries the file lacks keep what they have.
    void load(hotkey::Actions &actions);
    // Rewrites the file with every entry of the registry and nothing else.
    void save(const hotkey::Actions &actions);
};
