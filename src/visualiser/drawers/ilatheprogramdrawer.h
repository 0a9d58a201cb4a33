#pragma once

class LatheGeometry;

// What the drawer of a lathe program offers beside being a ProgramDrawer: the
// geometry whose angle value follows the running program. The lathe tool
// turns its chuck by that angle while the drawer's program runs.
class ILatheProgramDrawer
{
public:
    virtual ~ILatheProgramDrawer() = default;

    // Null when the program's geometry is not a lathe one.
    virtual LatheGeometry *latheGeometry() const = 0;
};
