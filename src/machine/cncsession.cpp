/*
 * Constructor and destructor stand here because the unique_ptr needs the complete Impl to delete
 * it.
 */
#include "cncsession.h"

class CncSession::Impl
{
};

CncSession::CncSession(controller::Controller *controller)
    : controller::ControllerSession(controller)
    , m_impl(new Impl)
{ }

CncSession::~CncSession() = default;
