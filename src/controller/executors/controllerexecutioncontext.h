#pragma once

#include "util/error.h"
#include "util/executioncontext.h"

#include <QPointer>

namespace controller {
class Controller;
}

// The context of every run that talks to a controller: through it an
// executor finds the controller's send queue, status, configuration and
// connection.
//
// It also holds the run's feeding: a line the send queue refused while the
// controller's reports were silent holds the whole run at that line (the
// machine's state was unknown, not the line wrong), and every executor of
// the run feeds nothing until the operator resumes it.
class ControllerExecutionContext : public ExecutionContext
{
    Q_OBJECT
public:
    explicit ControllerExecutionContext(controller::Controller *controller);
    ~ControllerExecutionContext() override;

    // Null once the controller is gone.
    controller::Controller *controller() const;

    // The first hold counts; a run already held stays held at its line.
    void holdFeeding(const error::Error &refusal);
    void resumeFeeding();
    bool isFeedingHeld() const { return m_hold.isSet(); }

Q_SIGNALS:
    void feedingHeld(const error::Error &refusal);
    void feedingResumed();

private:
    QPointer<controller::Controller> m_controller;
    // The refusal the run is held at; the empty error while it feeds.
    error::Error m_hold;
};
