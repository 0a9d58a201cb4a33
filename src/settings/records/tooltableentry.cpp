#include "settings/records/tooltableentry.h"

ToolTableEntry::ToolTableEntry() = default;
