#pragma once

#include <QStringList>

namespace controller {

namespace config {
class Config;
}

// Whether a machine position names a known place: the controller homes (its
// configuration has homing on). Without homing the machine coordinates were
// set where the controller was switched on.
bool isMachinePositionKnown(const config::Config *config);

// Whether one of the lines goes to a machine position (G53).
bool goesToMachinePosition(const QStringList &lines);

} // namespace controller
