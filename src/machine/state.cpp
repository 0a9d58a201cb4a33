/*
 * Answers each script call by asking the controller's status or I/O state. State creates the
 * homing, override and spindle groups as its children, and they reach the status through
 * State::status(), so they share one model and are deleted with State. StateOutputs stands apart
 * with its own I/O state. The status and I/O objects must outlive the objects that read them.
 */
#include "state.h"

#include "controller/axisid.h"
#include "controller/status/cncstatus.h"
#include "controller/status/iostate.h"

State::State(controller::CncStatus *status, QObject *parent)
    : QObject(parent)
    , m_status(status)
    , m_homing(new StateHoming(this))
    , m_override(new StateOverride(this))
    , m_spindle(new StateSpindle(this))
{ }

double State::feed() const { return m_status->feedRate(); }
int State::flood() const { return m_status->isFlood() ? 1 : 0; }
int State::mist() const { return m_status->isMist() ? 1 : 0; }

StateHoming::StateHoming(State *parent)
    : QObject(parent)
    , m_state(parent)
{ }

// Takes the status model's own overall flag; the single axes are not combined here.
int StateHoming::all() const { return m_state->status()->isHomingDone() ? 1 : 0; }
int StateHoming::a() const { return isHomed(controller::A); }
int StateHoming::b() const { return isHomed(controller::B); }
int StateHoming::c() const { return isHomed(controller::C); }
int StateHoming::x() const { return isHomed(controller::X); }
int StateHoming::y() const { return isHomed(controller::Y); }
int StateHoming::z() const { return isHomed(controller::Z); }

// Expects the controller's axis ids, as the one-letter getters pass them.
int StateHoming::isHomed(int axis) const { return m_state->status()->isAxisHomed(axis) ? 1 : 0; }

StateOverride::StateOverride(State *parent)
    : QObject(parent)
    , m_state(parent)
{ }

double StateOverride::feed() const { return m_state->status()->feedOverride(); }
double StateOverride::rapid() const { return m_state->status()->rapidOverride(); }
double StateOverride::spindle() const { return m_state->status()->spindleOverride(); }

StateSpindle::StateSpindle(State *parent)
    : QObject(parent)
    , m_state(parent)
{ }

double StateSpindle::speed() const { return m_state->status()->spindleSpeed(); }

int StateSpindle::status() const
{
    const controller::CncStatus *status = m_state->status();
    // Tested first, so a tool that is not working reads 0 whatever direction the status still
    // holds.
    if (!status->isToolWorking())
        return 0;
    // 'S' wins when both are reported.
    return status->isSpindleCw() ? 1 : 2;
}

StateOutputs::StateOutputs(controller::IOState *outputs, QObject *parent)
    : QObject(parent)
    , m_outputs(outputs)
{ }

// The getters pass 1 to 16, and the number goes to the I/O state unshifted.
double StateOutputs::output(int index) const { return m_outputs->isActive(index) ? 1.0 : 0.0; }
