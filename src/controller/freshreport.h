#pragma once

#include <functional>

class QObject;

namespace controller {

class Controller;

// Calls `then` once: with true at the first status report taken in after a
// poll written after this call, with false when the reports fall silent or
// the link closes first. A report taken in before may be older than what it
// is to decide (a motion another sender started since, a line answered
// before its cycle began); one asked for after the call is not. Nothing is
// called once `receiver` is gone. GUI thread only.
void whenFreshReport(
    Controller *controller, QObject *receiver, const std::function<void(bool reported)> &then);

} // namespace controller
