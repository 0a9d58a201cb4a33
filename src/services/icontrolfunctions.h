#pragma once

#include "controller/axisid.h"

#include <QString>

#include <functional>

class IJogController;
class IMainExecutor;
class Overriding;
class ToolControl;

// The operator's machine operations, as panels, hot keys, the pendant, the
// main window and the visualiser reach them. Each operation checks its own
// condition and does nothing when it fails; callers that grey out buttons ask
// the same predicates first.
class IControlFunctions
{
public:
    virtual ~IControlFunctions() = default;

    virtual bool canUnlock() const = 0;
    virtual bool canMoveToSafePosition() const = 0;
    virtual bool canProbeZ() const = 0;
    virtual bool isMachineReady() const = 0;
    virtual bool canHome() const = 0;
    virtual bool canHomeAxis() const = 0;
    // Where the safe position goes to a machine position the controller
    // does not know (no homing), only once the operator agreed; then runs
    // after its lines are queued, never when it does not move.
    virtual void moveToSafePosition(const std::function<void()> &then = {}) = 0;
    virtual void probeZ() = 0;
    virtual void moveToWorkXY0() = 0;
    virtual void reset() = 0;
    virtual void unlock() = 0;
    virtual void zeroXY() = 0;
    virtual void zeroAxis(controller::AxisId axis) = 0;
    virtual void moveAxisToWorkZero(controller::AxisId axis) = 0;
    virtual void moveAxisToMachineZero(controller::AxisId axis) = 0;
    virtual void moveTo(const QString &command) = 0;
    virtual void goToWorkZero() = 0;
    virtual void goToMachineZero() = 0;
    virtual void home() = 0;
    virtual void homeAxis(controller::AxisId axis) = 0;
    // A homing command is still waiting for its reply.
    virtual bool isHoming() const = 0;
    virtual void stop() = 0;
    virtual IJogController *jogController() const = 0;
    virtual IMainExecutor *mainExecutor() const = 0;
    virtual ToolControl *toolControl() const = 0;
    virtual Overriding *overriding() const = 0;
};
