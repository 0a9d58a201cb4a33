/*
 * Builds a pin action that starts as turn-on without delays.
 */
#include "pinaction.h"

namespace executivenode {

PinAction::PinAction(QObject *parent)
    : QObject(parent)
{ }

} // namespace executivenode
