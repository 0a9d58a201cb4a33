#pragma once

#include <QString>

// Titles and descriptions of the controller's "error:N" and "ALARM:N" codes,
// translated in the contexts "CncError" and "CncAlarm".
namespace CncError {

QString title(int code);
QString description(int code);
// The code after this one in table order; 71 after the last or an unknown
// code, so a walk from 0 to 71 visits every error code once.
int nextCode(int code);

} // namespace CncError

namespace CncAlarm {

QString title(int code);
QString description(int code);

} // namespace CncAlarm
