/*
 * Defines the entry's default constructor out of line, with the compiler's own behaviour.
 */
#include "tools/tooltableentry.h"

ToolTableEntry::ToolTableEntry() = default;
