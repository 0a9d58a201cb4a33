#pragma once

namespace controller {
class Controller;
}

// The running application's controller, for the services that keep no
// pointer of their own; null before the application built it and after it
// is gone.
controller::Controller *applicationController();

// The controllers row of the connected controller; 0 when there is none.
int connectedControllerId();
