/*
 * Ties a controller to the background tasks made for it; the controller owns the session as its
 * QObject parent.
 */
#include "controllersession.h"

#include "backgroundtasks.h"
#include "controller.h"

namespace controller {

// Holds plain pointers, so destroying it deletes neither object.
class ControllerSession::Impl
{
public:
    Controller *controller;
    BackgroundTasks *backgroundTasks;
};

ControllerSession::ControllerSession(Controller *controller)
    : QObject(controller)
    , m_impl(new Impl { controller, nullptr })
{
    // Made once m_impl is set, since both accessors read through it.
    m_impl->backgroundTasks = new BackgroundTasks(controller, this);
}

ControllerSession::~ControllerSession() = default;

Controller *ControllerSession::controller() const { return m_impl->controller; }

BackgroundTasks *ControllerSession::backgroundTasks() const { return m_impl->backgroundTasks; }

} // namespace controller
