#pragma once

namespace logger {

// Turns the debug output of every Qt logging category off and on without
// touching the rules that decide the rest: those of "QT_LOGGING_RULES", of the
// configuration files and of QLoggingCategory::setFilterRules. It works as a
// category filter chained to the one installed before it. Any thread.
void setQtDebugEnabled(bool enabled);

// Debug output back to the rules alone, and the earlier filter back in place
// unless another was installed on top since.
void releaseQtDebugSwitch();

} // namespace logger
