/*
 * Gathers the application's current settings into the inputs for bringing the machine to a
 * program's start line, and turns the result into command lines or an error. Both builders wrap
 * the program in a VisualizerDataAccess, pass its program data to startLineSetup and hand the
 * finished set-up back to the same access. A radius correction reports trouble through an error
 * object shared with the set-up, so correctionFailed means something only once the lines have been
 * built. One builder answers any trouble with an empty list, while the other tells the reasons
 * apart.
 */
#include "tasks/startlinesetup.h"

#include "controller/cncdataprovider.h"
#include "controller/config/config.h"
#include "controller/machineposition.h"
#include "gcode/gcodemodel.h"
#include "gcode/programs/programwithdata.h"
#include "services/advancedmode.h"
#include "settings/mainsettings.h"
#include "tasks/programtask.h"
#include "tasks/radiuscorrection.h"
#include "tasks/taskprogram.h"
#include "tasks/taskprogrambase.h"
#include "tasks/visualizerprogramdata.h"

#include <QDebug>

#include <cmath>
#include <exception>
#include <memory>

std::optional<StartLineSetup> startLineSetup(ProgramWithData *program, ProgramTask *task)
{
    controller::CncDataProxyProvider *provider = TaskProgramBase::cncDataProvider();
    const controller::config::Config *config = provider ? provider->config.object() : nullptr;
    StartLineSetup setup;
    try {
        // A missing configuration leaves by the same way as an exception from toolMode(): a
        // warning in the log and no set-up.
        if (!config)
            throw std::runtime_error("no configuration");
        setup.toolMode = config->toolMode();
    } catch (const std::exception &e) {
        qWarning() << "[ev_exec]"
                   << "No start-line commands without the tool mode:" << e.what();
        return std::nullopt;
    }
    if (const MainSettings *settings = TaskProgramBase::mainSettings()) {
        setup.safePositionCommands = settings->safePositionCommands();
        setup.rotaryAxisDirection = settings->rotaryAxisDirection();
    }
    // Has to come after the settings are read, since it judges the safe-position commands stored
    // just above.
    setup.retractToProgramHeight = retractsToProgramHeight(config, setup.safePositionCommands);
    const AdvancedMode *advanced = AdvancedMode::instance();
    const double xyFeed = programXyFeedRate(program);
    // The whole chain of conditions picks the program's own feed: advanced mode on and a positive
    // XY feed, cut to a whole number, so 1234.7 gives 1234. Otherwise the feed is 1000.
    setup.fallbackFeed
        = advanced && advanced->isEnabled() && xyFeed > 0 ? std::trunc(xyFeed) : 1000;
    if (task && task->laserHeightEnabled()) {
        setup.setLaserHeight = true;
        setup.laserHeight = task->laserHeight();
    }
    if (program && TaskProgramBase::radiusCompensationEnabled()) {
        // Held by shared pointers because the lambda is called after this function has returned;
        // the set-up and its copies then keep one correction and see the same error.
        auto correction = std::make_shared<RadiusCorrection>(program);
        auto failure = std::make_shared<error::Error>();
        setup.correctionFailure = failure;
        setup.correct = [correction, failure](const QString &line, int index) {
            // A line that cannot be corrected passes through unchanged and the build goes on, so
            // the caller must check correctionFailed() afterwards and drop the lines.
            return correction->correct(line, index, failure.get()).value_or(line);
        };
    }
    return setup;
}

bool correctionFailed(const StartLineSetup &setup)
{
    // The error pointer is null when radius compensation is off, which counts as no failure.
    return setup.correctionFailure && setup.correctionFailure->isSet();
}

bool retractsToProgramHeight(
    const controller::config::Config *config, const QStringList &safePositionCommands)
{
    return !controller::isMachinePositionKnown(config)
        && controller::goesToMachinePosition(safePositionCommands);
}

QStringList startFromLineCommands(Executable *program, ProgramTask *task)
{
    const VisualizerDataAccess access(program, task);
    const std::optional<StartLineSetup> setup = startLineSetup(access.program(), task);
    if (!setup)
        return {};
    const QStringList lines = access.startFromLineCommands(*setup);
    // The check follows the build because the correction runs, and can fail, only while the lines
    // are being made.
    return correctionFailed(*setup) ? QStringList() : lines;
}

namespace {

// The line the program's next run starts at: its next command index, or the
// first line once a run has ended, as the next run resets the indexes.
int startLineOf(const ProgramWithData *program)
{
    // Without a program the answer is 0, which startLineCommands takes as a start from the top and
    // so reports no missing approach.
    if (!program)
        return 0;
    const ProgramExecutionState *state = program->executionState();
    return state && state->isFinished() ? 0 : program->nextCommandIndex();
}

} // namespace

StartLineCommands startLineCommands(Executable *program, ProgramTask *task)
{
    using error::StartLineCategory;
    const VisualizerDataAccess access(program, task);
    const int line = startLineOf(access.program());
    const auto failure = [line](StartLineCategory::Code code) {
        error::Error error(code, StartLineCategory::instance());
        error.setExtra(QStringLiteral("line"), line + 1);
        return error;
    };
    StartLineCommands result;
    const std::optional<StartLineSetup> setup = startLineSetup(access.program(), task);
    if (!setup) {
        result.error = failure(StartLineCategory::NoToolMode);
        return result;
    }
    result.lines = access.startFromLineCommands(*setup);
    if (correctionFailed(*setup)) {
        // The list may hold lines that went through uncorrected, so none of it is handed out with
        // the error.
        result.lines.clear();
        result.error = *setup->correctionFailure;
        return result;
    }
    // From the first line the program itself sets everything up; after a
    // finished run the next one starts there, whatever index the last left.
    if (!result.lines.isEmpty() || line <= 0)
        return result;
    const VisualizerProgramData *path = access.visualizerData();
    const GCodeModel *model = path ? path->model() : nullptr;
    // A stop index of 0 or more means the tool path broke off there; a negative one, or no model
    // at all, leads to the plain "no move" error.
    if (model && model->stoppedAtLine() >= 0) {
        result.error = failure(StartLineCategory::ToolPathEndsEarly);
        result.error.setExtra(QStringLiteral("stop"), model->stoppedAtLine() + 1);
        result.error.setExtra(QStringLiteral("reason"), model->stopReason());
    } else {
        result.error = failure(StartLineCategory::NoMoveFromLine);
    }
    return result;
}

namespace error {

const StartLineCategory *StartLineCategory::instance()
{
    static const StartLineCategory category;
    return &category;
}

QString StartLineCategory::message(const Error &error) const
{
    const int line = error.extra(QStringLiteral("line")).toInt();
    switch (error.code()) {
    case NoToolMode:
        return tr("Can't start from line %1: the controller's settings hold no tool mode ($32).")
            .arg(line);
    case NoMoveFromLine:
        return tr("Can't start from line %1: no line from it on moves the machine, so there is "
                  "no point to approach.")
            .arg(line);
    case ToolPathEndsEarly:
        // The reason goes in last: each arg() call fills the lowest-numbered marker left, so a
        // marker inside the reason text is not taken for a place to fill.
        return tr("Can't start from line %1: the tool path ends at line %2 (%3).")
            .arg(line)
            .arg(error.extra(QStringLiteral("stop")).toInt())
            .arg(error.extra(QStringLiteral("reason")).toString());
    default:
        return tr("Error");
    }
}

} // namespace error
