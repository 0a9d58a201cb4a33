#pragma once

#include <QObject>

namespace controller {
class Controller;
}

namespace machine {
class MachineDescriptor;
}

// Keeps the controller's tool mode ($32) among the tools the current machine
// makes available: checked at creation, when the available tools change and
// when the tool mode changes. Lives as a child of the controller facade.
class ToolConsistency : public QObject
{
    Q_OBJECT
public:
    // The application base must exist with its machine descriptor.
    explicit ToolConsistency(controller::Controller *controller);

private:
    void check();

    controller::Controller *m_controller;
    machine::MachineDescriptor *m_descriptor;
};
