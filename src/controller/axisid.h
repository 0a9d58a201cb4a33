#pragma once

#include <QObject>

namespace controller {
Q_NAMESPACE

// The axis index of per-axis settings (base key + index) and of every per-axis
// bit mask (bit i for axis i). The key names are the axis names.
enum AxisId : int { X = 0, Y = 1, Z = 2, A = 3, B = 4, C = 5 };
Q_ENUM_NS(AxisId)

// The axis letter; empty for a value that is not an axis.
QString axisIdToString(AxisId axis);
// The axis whose letter is exactly the text (case-sensitive); -1 when none.
int axisIdFromString(const QString &text);
// The axis whose letter is exactly the text; the fallback when none.
AxisId toAxisId(const QString &text, AxisId fallback);

} // namespace controller
