#include "services/control/estimatedtimeupdater.h"

#include "gcode/aprogramdata.h"
#include "gcode/motionplanner.h"
#include "gcode/plannerparser.h"
#include "services/control/ioverriding.h"
#include "util/lastpostable.h"

namespace {

// Selects the channel of pending estimate requests among the updater's
// coalesced posts.
constexpr quint64 updateRequestKey = 0x9d3e6a1f5b7c2408ull;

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
        while (const PlannerChunk *chunk = planner.nextChunk())
            calculator.addChunk(*chunk);
    };
}

void EstimatedTimeUpdater::update() { }
