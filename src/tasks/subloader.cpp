/*
 * Loads a task's file into its program data as a step of the task's run, then rewrites the feeds
 * to suit the task, its executors and their work profiles. The constructor hangs the rewriting on
 * the data's post-load hook, and doStart queues the step that loads the file. That step first
 * gives the data a callback for DXF generation settings, which also fills in rates the task lacks.
 * Hook and callback are kept by the data, so both reach the loader through a guarded pointer.
 * Throughout, a rate of -1 means "not set".
 */
#include "tasks/subloader.h"

#include "controller/axes.h"
#include "dxf/generationsettings.h"
#include "gcode/gcodeprogramdata.h"
#include "machine/auserinterface.h"
#include "services/advancedmode.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/executivenode/tooldriver.h"
#include "services/workprofilemanager.h"
#include "settings/database/commandbinding.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"

#include <QDebug>
#include <QElapsedTimer>

#include <cmath>

namespace {

// A blade or feed rate the task never set.
constexpr double unset = -1;

// The comparison is relative, so only values within a tiny fraction of -1 match; 0 counts as a
// rate that was set.
bool isUnset(double value) { return qFuzzyCompare(value, unset); }

// Null stands both for an unknown id and for a manager that does not exist, so callers need a
// single test.
executivenode::ExecutiveNode *nodeById(int id)
{
    const ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance();
    return nodes ? nodes->nodeById(id) : nullptr;
}

const WorkProfile *profileById(int id)
{
    const WorkProfileManager *profiles = WorkProfileManager::instance();
    return profiles ? profiles->profileById(id) : nullptr;
}

bool isAdvancedMode()
{
    const AdvancedMode *mode = AdvancedMode::instance();
    return mode && mode->isEnabled();
}

QString bindingCommand(const CommandBinding *binding)
{
    return binding ? binding->command() : QString();
}

} // namespace

SubLoader::SubLoader(GCodeProgramData *data, ProgramTask *task)
    : TaskProgramBase(task)
    , m_data(data)
{
    // A loader without data gets no hook, and its loading step later reports failure.
    if (!data)
        return;
    data->setPostLoadHook([self = QPointer<SubLoader>(this)] {
        if (!self || !self->m_data)
            return;
        QElapsedTimer elapsed;
        elapsed.start();
        {
            // The rewritten feeds are the task's settings, not unsaved edits.
            const DeferredCall untracked = self->m_data->contentSavedChangeBlocker();
            // The inner scope ends the blocker as soon as the feeds are rewritten, so later edits
            // count as unsaved changes again.
            self->applyOverrides();
        }
        qDebug() << "[tmp]"
                 << "override elapsed" << elapsed.elapsed();
    });
}

SubLoader::~SubLoader() = default;

void SubLoader::doStart(ExecutionContext *context)
{
    // Steps left from an earlier start are dropped first; otherwise a second run would load the
    // file twice.
    clear();
    addStep([this](const DoneCallback &done, Executable *) { loadData(done); });
    // Emitted before the base class starts the steps, so directly connected slots run ahead of the
    // load.
    if (taskList())
        Q_EMIT taskList()->taskAboutToLoad(task());
    CompositeExecutable::doStart(context);
}

void SubLoader::loadData(const DoneCallback &done)
{
    if (!m_data) {
        done(false);
        return;
    }
    // Set before loadFile, so that the settings can be asked for during the load. The answer is
    // null once the loader is gone or when the task is not a DXF one.
    m_data->setDxfSettingsProvider(
        [self = QPointer<SubLoader>(this)]() -> std::unique_ptr<dxf::GenerationSettings> {
            return self ? self->dxfSettings() : nullptr;
        });
    const std::optional<QString> failure = m_data->loadFile(task()->gcodeFile());
    if (!failure) {
        AProgramData::dumpMemUsage(m_data);
        done(true);
        return;
    }
    AUserInterface *ui = userInterface();
    if (!ui) {
        // With no user interface there is nobody to wait for: the reason goes to the log and the
        // step fails at once.
        qWarning().noquote() << "[tasklist]" << *failure;
        done(false);
        return;
    }
    ADialog *dialog = ui->createDialog(this, 3, QString(), *failure, {});
    // The step fails once the operator has read why; an answer after the
    // run has gone reaches nothing.
    connect(dialog, &ADialog::finished, context(), [done] { done(false); });
}

// Although const, this writes to the task: a turn rate or XY feed still at -1 is taken from the
// first selected executor and stays there. A later nodeTurnRate() then finds the turn rate set and
// does not look in the work profile.
std::unique_ptr<dxf::GenerationSettings> SubLoader::dxfSettings() const
{
    ProgramTask *settings = task();
    if (!settings->isDxf())
        return nullptr;
    const QList<int> &ids = settings->selectedExecutors();
    const executivenode::ExecutiveNode *node = ids.isEmpty() ? nullptr : nodeById(ids.first());

    bool stepper = false;
    QString verticalAxis;
    QString rotaryAxis;
    QString liftCommand;
    QString diveCommand;
    if (node) {
        if (isUnset(settings->tanBladeTurnRate()))
            settings->setTanBladeTurnRate(node->rotaryAxisG0Velocity());
        if (settings->XYFeedRate() == int(unset))
            settings->setXYFeedRate(int(node->workProfileXyFeedRate()));
        const executivenode::ToolDriver *driver = node->driver();
        stepper = driver && driver->type() == executivenode::ToolDriver::Stepper;
        // The Z and A defaults stand in for an axis the executor lacks; with no executor at all
        // both names stay empty.
        verticalAxis = node->verticalAxis() ? node->verticalAxis()->name() : QStringLiteral("Z");
        rotaryAxis = node->rotaryAxis() ? node->rotaryAxis()->name() : QStringLiteral("A");
        // Only a pneumatic driver lifts and dives by command: deactivation lifts, activation
        // dives, and a missing binding leaves that command empty.
        if (driver && driver->isPneumatic()) {
            liftCommand = bindingCommand(driver->deactivationBinding());
            diveCommand = bindingCommand(driver->activationBinding());
        }
    }

    auto generation = std::make_unique<dxf::GenerationSettings>(0, stepper ? 1 : 0);
    generation->setRotaryAxis(rotaryAxis);
    generation->setVerticalAxis(verticalAxis);
    // Feed, turn rate and activation angle are cut to whole numbers, so 1500.9 becomes 1500; the
    // heights and depths below keep their fractions.
    generation->setFeedRate(std::trunc(settings->tanBladeFeedRate()));
    generation->setTurnRate(std::trunc(settings->tanBladeTurnRate()));
    generation->setActivationAngle(std::trunc(settings->tanBladeActivationAngle()));
    generation->setLiftCommand(liftCommand);
    generation->setDiveCommand(diveCommand);
    generation->setSurfaceZ(settings->workpieceSurfaceZCoord());
    generation->setCutDepth(settings->cutDepth());
    generation->setDivingRate(settings->divingRate());
    generation->setSafeZ(settings->safeZ());
    generation->setArcTolerance(settings->arcTollerance());
    return generation;
}

// The first rule that applies decides alone: the task's own XY feed, its work profile, its single
// executor, then the blade defaults. A chosen rule that finds no rate leaves the file's feeds as
// they are and does not fall through to the next.
void SubLoader::applyOverrides()
{
    const ProgramTask *settings = task();
    if (!m_data || !settings)
        return;
    const bool advanced = isAdvancedMode();
    const bool profileRule = advanced && settings->overrideWorkProfile() && !settings->isDxf();
    const QList<int> &ids = settings->selectedExecutors();
    // Two or more executors, or advanced mode off, leave only the task's own feed, the profile
    // rule where it applies, and the blade defaults.
    const bool singleNode = advanced && ids.size() == 1;

    if (settings->overrideXYFeedRate()) {
        m_data->overrideFeeds(settings->XYFeedRate(), unset);
    } else if (profileRule) {
        const int rate = profileFeedRate(settings->workProfile());
        if (rate != int(unset))
            m_data->overrideFeeds(rate, settings->tanBladeTurnRate());
    } else if (singleNode) {
        const double rate = nodeFeedRate(ids.first());
        // The feed decides whether anything is rewritten; a turn rate alone changes nothing here.
        if (!isUnset(rate))
            m_data->overrideFeeds(rate, nodeTurnRate(ids.first()));
    } else if (!ids.isEmpty()) {
        const executivenode::ExecutiveNode *node = nodeById(ids.first());
        const bool bladeRatesUnset
            = isUnset(settings->tanBladeFeedRate()) || isUnset(settings->tanBladeTurnRate());
        // One missing blade rate is enough to apply both defaults: with a blade feed of 1200 and
        // no turn rate, the call still passes 2000 and 5760.
        if (node && node->toolType() == controller::Tool::TangentialBlade && bladeRatesUnset)
            m_data->overrideFeeds(2000, 5760);
    }
}

int SubLoader::profileFeedRate(int profileId) const
{
    const WorkProfile *profile = profileById(profileId);
    // A profile counts only when it is marked to override the G-code feed; an unknown id gives -1
    // as well.
    return profile && profile->overrideGcodeXyFeedRate() ? profile->xyFeedRate() : int(unset);
}

// The task's blade feed comes first, so 1200.7 gives 1200 without looking at the executor. Next
// comes the executor's profile if it overrides feeds.
double SubLoader::nodeFeedRate(int nodeId) const
{
    const ProgramTask *settings = task();
    if (!isUnset(settings->tanBladeFeedRate()))
        return std::trunc(settings->tanBladeFeedRate());
    const executivenode::ExecutiveNode *node = nodeById(nodeId);
    if (!node)
        return unset;
    const int profileRate = profileFeedRate(node->workProfileId());
    if (profileRate != int(unset))
        return profileRate;
    // Only a DXF task falls back to the executor's plain profile feed; for other files -1 keeps
    // the feeds they came with.
    return settings->isDxf() ? std::trunc(node->workProfileXyFeedRate()) : unset;
}

// Called only once a feed has been found. Unlike the feed, a turn rate that cannot be found is 0,
// not -1.
double SubLoader::nodeTurnRate(int nodeId) const
{
    const ProgramTask *settings = task();
    if (!isUnset(settings->tanBladeTurnRate()))
        return std::trunc(settings->tanBladeTurnRate());
    const executivenode::ExecutiveNode *node = nodeById(nodeId);
    if (!node || !node->rotaryAxis())
        return 0;
    const WorkProfile *profile = profileById(node->workProfileId());
    // Without a rate in the task, the blade turns at the profile's rapid (G0) velocity for the
    // executor's rotary axis, looked up by the axis name.
    return profile ? profile->g0VelocityByAxisName(node->rotaryAxis()->name()) : 0;
}
