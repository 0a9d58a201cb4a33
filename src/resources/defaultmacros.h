#pragma once

namespace resources {

// Registers ":/scripts/probe_macros.txt" and ":/scripts/tool_chnage_macros.txt".
// A static library's resources reach the program only when something calls
// this; repeated calls are harmless.
void initDefaultMacros();

} // namespace resources
