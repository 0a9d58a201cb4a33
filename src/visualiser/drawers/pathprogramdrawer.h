#pragma once

#include "programdrawer.h"
#include "util/vector.h"

// What the programs drawer needs of the drawer of a G-code program (gantry,
// lathe or rotary): the view's drawn-line marking passed on to the tool path,
// the whole path shown as executed while probing, and the simulated tool
// position. Each does nothing while the program has no tool path.
class PathProgramDrawer : public ProgramDrawer
{
    Q_OBJECT
public:
    using ProgramDrawer::ProgramDrawer;

    virtual void setDrawnLine(int programLine) = 0;
    virtual void moveDrawnLine(int programLine, int previousProgramLine) = 0;
    // Every line's executed flag set to the argument, every drawn flag cleared.
    virtual void resetFlags(bool executed) = 0;

Q_SIGNALS:
    void toolPosChanged(Vector6D position);
};
