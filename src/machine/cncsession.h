#pragma once

#include "controller/controllersession.h"

#include <memory>

// The session of one identified controller as the machine model sees it; the
// application derives the session it registers with the controller from it.
class CncSession : public controller::ControllerSession
{
    Q_OBJECT
public:
    explicit CncSession(controller::Controller *controller);
    ~CncSession() override;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};
