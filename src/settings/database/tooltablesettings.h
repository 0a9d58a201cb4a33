#pragma once

#include "settings/records/tooltableentry.h"

#include <QList>

class SettingsBase;

// The store of a per-controller tool table (table tool_table). The database
// set-up does not create the table; without it every statement fails, is
// logged, and the writes report false. Holds nothing between calls; create
// one for each use. Every database argument defaults to the application's.
class ToolTableSettings
{
public:
    // The entries of every controller (id 0) and of this one, by tool number.
    QList<ToolTableEntry> load(int controllerId, SettingsBase *database = nullptr);
    // The writes return whether their statement ran. An insert does not give
    // the entry its new id.
    bool insert(const ToolTableEntry &entry, SettingsBase *database = nullptr);
    bool update(const ToolTableEntry &entry, SettingsBase *database = nullptr);
    // Update for a stored entry (id not 0), else insert.
    bool save(const ToolTableEntry &entry, SettingsBase *database = nullptr);
    void remove(const ToolTableEntry &entry, SettingsBase *database = nullptr);
    void removeAll(SettingsBase *database = nullptr);
    void removeForController(int controllerId, SettingsBase *database = nullptr);
};
