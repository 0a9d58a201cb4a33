#pragma once

#include "controller/tool.h"
#include "gcode/bounds.h"
#include "util/error.h"
#include "util/vector.h"

#include <QStringList>
#include <QVector3D>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

class Executable;
class GCodeGeometry;
class ProgramTask;
class ProgramWithData;
class VisualizerProgramData;

// What the start-line commands need beyond the program's geometry, read by
// the caller at the moment of the call.
struct StartLineSetup
{
    controller::Tool::ToolType toolMode = controller::Tool::Milling;
    QStringList safePositionCommands;
    QVector3D rotaryAxisDirection { 1, 0, 0 };
    // The feed written when the line's own feed is unusable.
    double fallbackFeed = 1000;
    // The task's laser height, when it sets one.
    bool setLaserHeight = false;
    double laserHeight = 0;
    // Instead of the safe-position commands the tool rises to the program's
    // own height (retractHeight): on a machine without homing a machine
    // position names no known place.
    bool retractToProgramHeight = false;
    // The tool-radius correction of a first move for a program line; none
    // when the correction is off. A correction that fails keeps the line
    // and sets correctionFailure: the commands then must not be sent.
    std::function<QString(const QString &line, int index)> correct;
    std::shared_ptr<error::Error> correctionFailure;
};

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
    // As bounds, but empty (NaN corners) when the tool path is built and
    // holds no piece: such a program covers no area.
    Bounds drawnBounds() const;
    bool isLathe() const;
    bool usesRotaryAxis() const;
    // The tool path, moved by the work offset (X, Y, Z), leaves the travel
    // box from the origin to machineBounds; axes without travel are not
    // judged. Both come from the controller (its status and its
    // configuration's bounds tracker).
    bool exceedsMachineBounds(const Vector3D &workOffset, const Vector3D &machineBounds) const;

    // What retractHeight has read of one tool path, so that a later call
    // for a later line reads only the pieces in between.
    struct RetractScan
    {
        const GCodeGeometry *path = nullptr;
        int piecesRead = 0;
        float highest = std::numeric_limits<float>::quiet_NaN();
        int rapidsSought = 0;
        float firstRapid = std::numeric_limits<float>::quiet_NaN();
    };
    // The Z, in work coordinates, that the tool rises to before the approach
    // of a line where machine positions are unknown: the highest the program
    // reached before the line, at least the height of its first rapid move;
    // none when the program reaches no Z or the line makes no approach.
    std::optional<double> retractHeight(int line, RetractScan *scan = nullptr) const;

    // The lines that bring the machine into the state of the program's start
    // line (its next command index): safe position (or the retract),
    // coolant, approach and modal state. Empty when no line from there on made geometry.
    QStringList startFromLineCommands(const StartLineSetup &setup) const;
    // The first move, the spindle command and the plunge for a line.
    QStringList moveToLineCommands(int line, const StartLineSetup &setup) const;
    // Only the first of moveToLineCommands, or nothing.
    QStringList firstMoveToLineCommand(int line, const StartLineSetup &setup) const;

private:
    class Impl;
    std::unique_ptr<Impl> d;
};
