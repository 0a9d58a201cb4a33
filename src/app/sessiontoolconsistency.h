#pragma once

#include <QObject>

namespace controller {
class ControllerSession;
}

// When the controller's tool mode ($32) changes to a tool other than the
// active executive node's, the first available node of that tool becomes
// active. Activating a node sets $32 to its own tool, so the change that
// follows finds them equal and the two directions never chase each other.
class SessionToolConsistency : public QObject
{
    Q_OBJECT
public:
    // A child of the session, watching its controller's configuration.
    explicit SessionToolConsistency(controller::ControllerSession *session);
};
