#pragma once

#include <QObject>

namespace remote_control {
Q_NAMESPACE

// The machine axes a remote device jogs, numbered as controller::AxisId.
enum Axis { X = 0, Y = 1, Z = 2, A = 3, B = 4, C = 5 };
Q_ENUM_NS(Axis)

} // namespace remote_control
