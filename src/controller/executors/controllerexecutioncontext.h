#pragma once

#include "util/executioncontext.h"

#include <QPointer>

namespace controller {
class Controller;
}

// The context of every run that talks to a controller: through it an
// executor finds the controller's send queue, status, configuration and
// connection.
class ControllerExecutionContext : public ExecutionContext
{
    Q_OBJECT
public:
    explicit ControllerExecutionContext(controller::Controller *controller);
    ~ControllerExecutionContext() override;

    // Null once the controller is gone.
    controller::Controller *controller() const;

private:
    QPointer<controller::Controller> m_controller;
};
