/*
 * Defines an object without state that just hands its parent to QObject.
 */
#include "remotecontrol.h"

namespace remote_control {

RemoteControl::RemoteControl(QObject *parent)
    : QObject(parent)
{ }

RemoteControl::~RemoteControl() = default;

} // namespace remote_control
