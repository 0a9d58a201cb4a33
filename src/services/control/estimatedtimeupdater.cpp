#include "services/control/estimatedtimeupdater.h"

#include "controller/cncdataprovider.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/status/cncstatus.h"
#include "controller/tool.h"
#include "gcode/aprogramdata.h"
#include "gcode/plannerparser.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"
#include "gui/taskprogressdialog.h"
#include "services/control/ioverriding.h"
#include "util/cancelexception.h"
#include "util/lastpostable.h"
#include "util/threadtask.h"

#include <QDebug>

#include <new>
#include <stdexcept>

namespace {

// Selects the channel of pending estimate requests among the updater's
// coalesced posts.
constexpr quint64 updateRequestKey = 0x9d3e6a1f5b7c2408ull;

using controller::config::ConfigKeys;

// The six values of an axis setting, X to C, from the key of X on; an
// absent rotary axis reads as 0 and so takes the planner's default.
void readAxes(const controller::config::Config &config, int firstKey, double factor, float *values)
{
    for (int axis = 0; axis < 6; ++axis) {
        const int key = firstKey + axis;
        values[axis] = config.contains(key) ? float(config.value<double>(key) * factor) : 0.0f;
    }
}

// The settings every board reports and the estimate cannot do without:
// those of the linear axes, the junction deviation and the tool mode.
bool hasNeededSettings(const controller::config::Config &config)
{
    for (int firstKey : { int(ConfigKeys::AXIS_TRAVEL_RESOLUTION_X),
             int(ConfigKeys::AXIS_MAX_RATE_X), int(ConfigKeys::AXIS_ACCELERATION_X) }) {
        for (int axis = 0; axis < 3; ++axis) {
            if (!config.contains(firstKey + axis))
                return false;
        }
    }
    return config.contains(ConfigKeys::JUNCTION_DEVIATION)
        && config.contains(ConfigKeys::TOOL_MODE);
}

} // namespace

EstimatedTimeUpdater::EstimatedTimeUpdater(
    controller::CncDataProvider *provider, IOverriding *overriding, QObject *parent)
    : QObject(parent)
    , m_provider(provider)
    , m_overriding(overriding)
{
    followOverrides();
}

EstimatedTimeUpdater::~EstimatedTimeUpdater() = default;

void EstimatedTimeUpdater::followOverrides()
{
    if (!m_overriding)
        return;
    // Only what the operator wants changes the estimate; the controller's own
    // value follows it anyway.
    for (AOverridingValue *value : { m_overriding->feed(), m_overriding->rapid() }) {
        if (!value)
            continue;
        OverridingValueEvents *events = value->events();
        connect(events, &OverridingValueEvents::enabledChanged, this, [this] { scheduleUpdate(); });
        connect(events, &OverridingValueEvents::valueChanged, this, [this] { scheduleUpdate(); });
    }
}

void EstimatedTimeUpdater::setProgramData(AProgramDataLines *data)
{
    if (m_programData)
        disconnect(m_programData, nullptr, this, nullptr);
    m_programData = data;
    if (data) {
        connect(data, &AProgramData::loadEnd, this, &EstimatedTimeUpdater::scheduleUpdate);
        connect(data, &AProgramData::unloadEnd, this, &EstimatedTimeUpdater::scheduleUpdate);
        connect(data, &AProgramDataLines::resetEnd, this, &EstimatedTimeUpdater::scheduleUpdate);
        connect(data, &AProgramDataLines::insertEnd, this, &EstimatedTimeUpdater::scheduleUpdate);
        connect(data, &AProgramDataLines::removeEnd, this, &EstimatedTimeUpdater::scheduleUpdate);
        connect(data, &AProgramDataLines::lineChanged, this, &EstimatedTimeUpdater::scheduleUpdate);
    }
    scheduleUpdate();
}

void EstimatedTimeUpdater::scheduleUpdate()
{
    // A full pass over the program: a burst of triggers must make one.
    LastPostable::get(updateRequestKey, this)->post([this] { update(); });
}

AsyncTask::Work EstimatedTimeUpdater::workFunction(
    PlannerParser &planner, MotionPlanner &calculator)
{
    // A batch is valid only until the next one is asked for, so it goes over
    // in place first. The planner's reader stops at a cancel.
    return [&planner, &calculator](AsyncTask *) {
        // Nothing may leave the thread's function: memory running out ends
        // the estimate with what was planned until then.
        try {
            while (const PlannerChunk *chunk = planner.nextChunk())
                calculator.addChunk(*chunk);
        } catch (const std::bad_alloc &) {
            qWarning().noquote() << "[time_estimate]"
                                 << "Out of memory; the estimate covers the lines read so far";
        }
    };
}

void EstimatedTimeUpdater::setConfigurator(Configurator configurator)
{
    m_configurator = std::move(configurator);
}

std::optional<MotionPlanner> EstimatedTimeUpdater::plannerForController() const
{
    const controller::config::Config *config = m_provider ? m_provider->config.object() : nullptr;
    if (!config || !hasNeededSettings(*config))
        return std::nullopt;
    MotionPlanner planner;
    float values[6];
    readAxes(*config, ConfigKeys::AXIS_TRAVEL_RESOLUTION_X, 1, values);
    planner.setStepsPerUnit(values);
    readAxes(*config, ConfigKeys::AXIS_MAX_RATE_X, 1, values);
    planner.setMaxRates(values);
    // The board gives mm/s², the planner counts in minutes.
    readAxes(*config, ConfigKeys::AXIS_ACCELERATION_X, 3600, values);
    planner.setAccelerations(values);
    const double deviation = config->value<double>(ConfigKeys::JUNCTION_DEVIATION);
    planner.setJunctionDeviation(
        deviation > 0 ? float(deviation) : MotionPlanner::DefaultJunctionDeviation);
    planner.setSpindleDelayOn(config->toolMode() == controller::Tool::Milling);
    // Boards without a spindle delay setting wait for nothing.
    planner.setSpindleDelay(config->contains(ConfigKeys::SPINDLE_DELAY)
            ? float(config->value<double>(ConfigKeys::SPINDLE_DELAY))
            : 0.0f);
    const controller::CncStatus *status = m_provider->status.object();
    planner.setBlockCount(status ? status->maxPlannerBlocksCount() : 0);
    if (m_overriding) {
        const AOverridingValue *feed = m_overriding->feed();
        if (feed && feed->isEnabled())
            planner.setFeedOverride(float(feed->value()) / 100);
        const AOverridingValue *rapid = m_overriding->rapid();
        if (rapid && rapid->isEnabled())
            planner.setRapidOverride(float(rapid->value()) / 100);
    }
    return planner;
}

void EstimatedTimeUpdater::update()
{
    // The progress dialog runs the event loop: a request arriving meanwhile
    // must not start a second estimate whose older result would come last.
    if (m_estimating) {
        m_requestedMeanwhile = true;
        return;
    }
    m_estimating = true;
    qint64 milliseconds = 0;
    do {
        m_requestedMeanwhile = false;
        try {
            milliseconds = estimate();
        } catch (const std::exception &e) {
            qWarning().noquote() << "[time_estimate]" << e.what();
            milliseconds = 0;
        }
    } while (m_requestedMeanwhile);
    m_estimating = false;
    Q_EMIT timeUpdated(milliseconds);
}

qint64 EstimatedTimeUpdater::estimate()
{
    auto *data = qobject_cast<ProgramData *>(m_programData.data());
    if (!data || data->lineCount() < 1)
        return 0;
    std::optional<MotionPlanner> calculator = plannerForController();
    if (!calculator) {
        if (!std::exchange(m_missingSettingReported, true))
            qWarning().noquote() << "[time_estimate]"
                                 << "No job time: the controller's settings are not known";
        return 0;
    }
    m_missingSettingReported = false;

    PlannerParser planner;
    if (m_configurator)
        m_configurator(&planner);
    ThreadTask task(data->lineCount());
    data->addUser(&task);
    ProgramDataReader reader(data, &task);
    planner.setSource(&reader);
    task.run(workFunction(planner, *calculator));
    TaskProgressDialog progress(this);
    try {
        progress.waitFor(&task, tr("Estimating job time..."));
    } catch (const CancelException &) {
        // The lines read until the abort still count.
    }
    return jobDurationMs(calculator->finish());
}
