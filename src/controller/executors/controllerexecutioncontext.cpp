/*
 * Keeps the refusal at which a run is held and announces when feeding stops and resumes.
 */
#include "controllerexecutioncontext.h"

#include "controller/controller.h"

ControllerExecutionContext::ControllerExecutionContext(controller::Controller *controller)
    : m_controller(controller)
{ }

ControllerExecutionContext::~ControllerExecutionContext() = default;

// Out of line: readers of the header need not know the controller's class.
controller::Controller *ControllerExecutionContext::controller() const { return m_controller; }

void ControllerExecutionContext::holdFeeding(const error::Error &refusal)
{
    // An unset refusal is ignored: isFeedingHeld() reads m_hold, so it would announce a hold that
    // does not exist.
    if (isFeedingHeld() || !refusal.isSet())
        return;
    m_hold = refusal;
    Q_EMIT feedingHeld(refusal);
}

void ControllerExecutionContext::resumeFeeding()
{
    if (!isFeedingHeld())
        return;
    m_hold = error::Error();
    Q_EMIT feedingResumed();
}
