#include "resources/defaultmacros.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares its function where it stands, which must be the
// global namespace.
static void initDefaultMacroResources() { Q_INIT_RESOURCE(default_macros); }

namespace resources {

void initDefaultMacros() { initDefaultMacroResources(); }

} // namespace resources
