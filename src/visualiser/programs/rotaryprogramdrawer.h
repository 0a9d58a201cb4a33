#pragma once

#include "gcodeprogramdrawer.h"

// A gantry program that turns the A axis: the whole drawing turns about the
// rotary axis as the workpiece does, by the machine's A while it moves and,
// in check mode, by the A of the line answered last.
class RotaryProgramDrawer : public GCodeProgramDrawer
{
    Q_OBJECT
public:
    using GCodeProgramDrawer::GCodeProgramDrawer;

    // Absolute: replaces the previous turn. The axis is read at each call.
    void rotateTo(double degrees);
    void onWorkPositionChanged();

    Vector6D toolPosition(int i) override;

protected:
    void onInitDone() override;
};
