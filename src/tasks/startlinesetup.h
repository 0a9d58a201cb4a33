#pragma once

#include "tasks/visualizerdataaccess.h"
#include "util/error.h"

#include <QObject>
#include <QStringList>

#include <optional>

class Executable;
class ProgramTask;
class ProgramWithData;

namespace controller::config {
class Config;
}

// The start-line inputs of a program and its task (may be null) as the
// application stands now: the controller's tool mode, the settings, the
// advanced-mode feed and, when the setting is on, the program's tool-radius
// correction. No value when the controller's configuration has no tool mode.
std::optional<StartLineSetup> startLineSetup(ProgramWithData *program, ProgramTask *task);

// Whether a tool-radius correction failed while the set-up built commands.
bool correctionFailed(const StartLineSetup &setup);

// Whether the tool rises to the program's own height before the approach
// instead of the safe-position commands: where the controller does not home
// (the configuration has homing off or no word on it) and those commands go
// to a machine position (G53), which then names no known place.
bool retractsToProgramHeight(
    const controller::config::Config *config, const QStringList &safePositionCommands);

// VisualizerDataAccess::startFromLineCommands of the program's executable
// with those inputs; empty without them or when a correction failed.
QStringList startFromLineCommands(Executable *program, ProgramTask *task);

// The set-up of the program's start line, or why it cannot be built: the
// controller gave no tool mode, or, for a start after the first line, no
// line from the start line on has a tool path (none moves, or the path
// stopped early), or the tool-radius correction of its approach failed. A
// run that needs it must not go on without it: its first line would run from
// wherever the tool stands.
struct StartLineCommands
{
    QStringList lines;
    error::Error error;
};
StartLineCommands startLineCommands(Executable *program, ProgramTask *task);

namespace error {

class StartLineCategory : public QObject, public CategoryBase<StartLineCategory>
{
    Q_OBJECT
public:
    CNC_TYPE_ID(StartLineCategory, 0x3B7D90C2E41A6F58ull)

    // Extras: "line", the start line counted from 1; "stop", the line the
    // tool path ends at, counted from 1, and "reason", why.
    enum Code { NoToolMode = 0, NoMoveFromLine = 1, ToolPathEndsEarly = 2 };

    static const StartLineCategory *instance();
    QString message(const Error &error) const override;
};

} // namespace error
