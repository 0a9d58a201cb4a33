#pragma once

#include <QString>

// Style-sheet colours of a machine state line, by controller::DeviceStatus
// value (0 to 15); a value outside that range reads as the unknown state.
QString stateBackgroundColor(int status);
QString stateTextColor(int status);
// "background-color: <background>; color: <text>;" for a state line.
QString stateStyleSheet(int status);
