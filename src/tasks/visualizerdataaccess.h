#pragma once

#include "gcode/bounds.h"
#include "util/vector.h"

#include <memory>

class Executable;
class GCodeGeometry;
class ProgramTask;
class ProgramWithData;
class VisualizerProgramData;

// Geometric questions about a program's parsed tool path. Without visualiser
// data (not loaded, none attached, no program) there is no geometry, the
// bounds are a zero box and every predicate is false.
class VisualizerDataAccess
{
public:
    VisualizerDataAccess(ProgramWithData *program, ProgramTask *task = nullptr);
    // The executable of a program; anything else counts as no program.
    VisualizerDataAccess(Executable *executable, ProgramTask *task = nullptr);
    ~VisualizerDataAccess();

    VisualizerDataAccess(const VisualizerDataAccess &) = delete;
    VisualizerDataAccess &operator=(const VisualizerDataAccess &) = delete;

    ProgramWithData *program() const;
    ProgramTask *task() const;
    VisualizerProgramData *visualizerData() const;

    GCodeGeometry *geometry() const;
    Bounds bounds() const;
    bool isLathe() const;
    bool usesRotaryAxis() const;
    // The tool path, moved by the work offset (X, Y, Z), leaves the travel
    // box from the origin to machineBounds; axes without travel are not
    // judged. Both come from the controller (its status and its
    // configuration's bounds tracker).
    bool exceedsMachineBounds(const Vector3D &workOffset, const Vector3D &machineBounds) const;

private:
    class Impl;
    std::unique_ptr<Impl> d;
};
