#pragma once

#include "settings/database/commandbinding.h"

#include <memory>
#include <vector>

class SettingsBase;

// The store of command bindings (table macrocalls). Holds nothing between
// calls; create one for each use.
class MacroCallsSettings
{
public:
    // Every binding of every controller, in the order the table yields them.
    std::vector<std::unique_ptr<CommandBinding>> load();
    // Inserts a new binding (id 0) and sets its id, or updates the command,
    // index, macros and enabled flag of a stored one; uuid and owner stay as
    // the first save wrote them. A binding that is not common is owned by
    // controllerId. The database defaults to the application's. Returns the
    // binding's id, 0 when the insert failed.
    int save(CommandBinding *binding, int controllerId, SettingsBase *database = nullptr);
    void remove(int id);
};
