#pragma once

#include "tasks/visualizerdataaccess.h"

#include <QStringList>

#include <optional>

class Executable;
class ProgramTask;
class ProgramWithData;

// The start-line inputs of a program and its task (may be null) as the
// application stands now: the controller's tool mode, the settings, the
// advanced-mode feed and, when the setting is on, the program's tool-radius
// correction. No value when the controller's configuration has no tool mode.
std::optional<StartLineSetup> startLineSetup(ProgramWithData *program, ProgramTask *task);

// VisualizerDataAccess::startFromLineCommands of the program's executable
// with those inputs; empty without them.
QStringList startFromLineCommands(Executable *program, ProgramTask *task);
