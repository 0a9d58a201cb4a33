/*
 * Passes the controller to the base context; services are added afterwards through setEntry.
 */
#include "programexecutioncontext.h"

ProgramExecutionContext::ProgramExecutionContext(controller::Controller *controller)
    : ControllerExecutionContext(controller)
{ }

ProgramExecutionContext::~ProgramExecutionContext() = default;
