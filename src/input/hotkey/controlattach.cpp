/*
 * Stores the two pointers it is given and takes ownership of neither.
 */
#include "input/hotkey/controlattach.h"

namespace hotkey {

ControlAttach::ControlAttach(IControlFunctions *functions, MainSettings *settings, QObject *parent)
    : QObject(parent)
    , m_functions(functions)
    , m_settings(settings)
{ }

} // namespace hotkey
