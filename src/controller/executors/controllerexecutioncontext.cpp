#include "controllerexecutioncontext.h"

#include "controller/controller.h"

ControllerExecutionContext::ControllerExecutionContext(controller::Controller *controller)
    : m_controller(controller)
{ }

ControllerExecutionContext::~ControllerExecutionContext() = default;
