/*
 * Stores the value that identifies the action for its whole lifetime.
 */
#include "action.h"

namespace remote_control {

Action::Action(Value value)
    : m_value(value)
{ }

} // namespace remote_control
