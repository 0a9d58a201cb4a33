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
// For the probe alarms 4 and 5: what failed, naming the probe line when it
// is known, and what the operator does next; empty for other codes. Unlike
// the table's text it does not send the operator to homing, which a machine
// may not have: an unlock clears these alarms.
QString probeFailure(int code, const QString &probeLine);

} // namespace CncAlarm
