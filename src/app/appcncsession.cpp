/*
 * Builds a controller session that carries borrowed settings and creates its
 * SessionToolConsistency on construction.
 */
#include "appcncsession.h"

#include "sessiontoolconsistency.h"

AppCncSession::AppCncSession(controller::Controller *controller, MainSettings *settings)
    : CncSession(controller)
    , m_settings(settings)
{
    new SessionToolConsistency(this);
}

AppCncSession::~AppCncSession() = default;
