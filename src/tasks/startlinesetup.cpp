#include "tasks/startlinesetup.h"

#include "controller/cncdataprovider.h"
#include "controller/config/config.h"
#include "gcode/programs/programwithdata.h"
#include "services/advancedmode.h"
#include "settings/mainsettings.h"
#include "tasks/programtask.h"
#include "tasks/radiuscorrection.h"
#include "tasks/taskprogram.h"
#include "tasks/taskprogrambase.h"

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
    const AdvancedMode *advanced = AdvancedMode::instance();
    const double xyFeed = programXyFeedRate(program);
    setup.fallbackFeed
        = advanced && advanced->isEnabled() && xyFeed > 0 ? std::trunc(xyFeed) : 1000;
    if (task && task->laserHeightEnabled()) {
        setup.setLaserHeight = true;
        setup.laserHeight = task->laserHeight();
    }
    if (program && TaskProgramBase::radiusCompensationEnabled()) {
        auto correction = std::make_shared<RadiusCorrection>(program);
        setup.correct = [correction](const QString &line, int index) {
            return correction->correct(line, index);
        };
    }
    return setup;
}

QStringList startFromLineCommands(Executable *program, ProgramTask *task)
{
    const VisualizerDataAccess access(program, task);
    const std::optional<StartLineSetup> setup = startLineSetup(access.program(), task);
    return setup ? access.startFromLineCommands(*setup) : QStringList();
}
