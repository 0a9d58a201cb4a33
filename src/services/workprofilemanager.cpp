/*
 * Keeps the connected controller's work profiles in memory and moves their values between the
 * database, the list and the controller's configuration. Loading fills the list from the stored
 * rows; saving writes the row first and then the list entry. Applying goes from a profile to the
 * configuration and refreshing the base profile goes the other way. One flag ties the two
 * together: while a removable profile is applied, the base profile takes nothing from the
 * configuration. Profiles leave the list through a holding area that is emptied later, so a
 * caller's pointer outlives the call that dropped it.
 */
#include "workprofilemanager.h"

#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configchangescope.h"
#include "controller/config/configkeys.h"
#include "controller/controller.h"
#include "machine/applicationcontroller.h"
#include "settings/database/workprofilesettings.h"
#include "util/postable.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <exception>

using Keys = controller::config::ConfigKeys;

namespace {

WorkProfileManager *theProfileManager = nullptr;

constexpr int axisCount = 6;

const controller::config::Config *controllerConfig()
{
    const controller::Controller *cnc = applicationController();
    return cnc ? cnc->config.object() : nullptr;
}

QString noController() { return WorkProfileManager::tr("No controller"); }

} // namespace

WorkProfileManager::WorkProfileManager(QObject *parent)
    : QObject(parent)
{
    // The newest manager becomes the shared instance, in place of one made before it.
    theProfileManager = this;
}

WorkProfileManager::~WorkProfileManager()
{
    // Only the registered manager withdraws itself, so destroying an older one leaves a newer one
    // reachable.
    if (theProfileManager == this)
        theProfileManager = nullptr;
}

WorkProfileManager *WorkProfileManager::instance() { return theProfileManager; }

QList<WorkProfile> WorkProfileManager::profiles() const
{
    QList<WorkProfile> copies;
    copies.reserve(int(m_profiles.size()));
    for (const auto &profile : m_profiles)
        copies << *profile;
    return copies;
}

const WorkProfile *WorkProfileManager::baseProfile() const { return base(); }

// The base profile is known by its removable flag alone, not by its id or its place in the list.
WorkProfile *WorkProfileManager::base() const
{
    for (const auto &profile : m_profiles) {
        if (!profile->isRemovable())
            return profile.get();
    }
    return nullptr;
}

const WorkProfile *WorkProfileManager::profileById(int id) const { return listed(id); }

const WorkProfile *WorkProfileManager::profileByName(const QString &name) const
{
    for (const auto &profile : m_profiles) {
        if (profile->name() == name)
            return profile.get();
    }
    return nullptr;
}

WorkProfile *WorkProfileManager::listed(int id) const
{
    for (const auto &profile : m_profiles) {
        if (profile->id() == id)
            return profile.get();
    }
    return nullptr;
}

// The old entries go even when nothing is stored for the controller, and the signal follows in
// either case. No base profile is made here; ensureBaseProfile does that.
void WorkProfileManager::loadProfiles()
{
    clearProfiles();
    const QList<WorkProfile> stored = WorkProfileSettings().load(connectedControllerId());
    for (const WorkProfile &profile : stored)
        m_profiles.push_back(std::make_unique<WorkProfile>(profile));
    Q_EMIT profilesLoaded();
}

void WorkProfileManager::clearProfiles()
{
    while (!m_profiles.empty())
        retire(m_profiles.begin());
}

void WorkProfileManager::retire(std::vector<std::unique_ptr<WorkProfile>>::iterator position)
{
    // Only the first profile retired since the last clearing posts the deletion; later ones join
    // the same batch. Clearing a list of three posts once.
    if (m_retired.empty())
        postToThread(this, [this] { m_retired.clear(); });
    // The move comes before the erase, which then removes just an empty pointer; erasing first
    // would delete the profile while callers may still hold it.
    m_retired.push_back(std::move(*position));
    m_profiles.erase(position);
}

void WorkProfileManager::addProfile(const WorkProfile &profile)
{
    // Assigning into the listed object keeps its address, so pointers handed out earlier see the
    // new values.
    if (WorkProfile *same = listed(profile.id()))
        *same = profile;
    else
        m_profiles.push_back(std::make_unique<WorkProfile>(profile));
}

void WorkProfileManager::saveProfile(WorkProfile &profile)
{
    // Storing comes first because it gives a new profile its id, and addProfile searches the list
    // by that id.
    WorkProfileSettings().save(profile, connectedControllerId());
    addProfile(profile);
}

void WorkProfileManager::deleteProfile(const WorkProfile &profile)
{
    const WorkProfile *same = listed(profile.id());
    // The base profile stays, whatever a copy of it says.
    if (!profile.isRemovable() || (same && !same->isRemovable()))
        return;
    // The row is removed even when the list has no such profile; same is then null, matches no
    // entry, and the list stays as it is.
    WorkProfileSettings().remove(profile);
    const auto position = std::find_if(m_profiles.begin(), m_profiles.end(),
        [same](const std::unique_ptr<WorkProfile> &entry) { return entry.get() == same; });
    if (position != m_profiles.end())
        retire(position);
}

bool WorkProfileManager::fillFromConfig(
    WorkProfile &profile, const controller::config::Config &config, QString *error, int axes)
{
    // A count outside 0 to 6 is brought into that range: 8 reads six axes, and -1 reads only the
    // junction deviation.
    axes = std::clamp(axes, 0, axisCount);
    try {
        // The keys of the axes follow one another, so axis 2 (Z) takes its rate from $110 + 2 =
        // $112 and its acceleration from $122. A missing key throws and ends the reading at once:
        // if $121 is absent, the rates and the X acceleration are new while the rest is old.
        for (int axis = 0; axis < axes; ++axis)
            profile.setG0Velocity(axis, config.value<double>(Keys::AXIS_MAX_RATE_X + axis));
        for (int axis = 0; axis < axes; ++axis) {
            profile.setAcceleration(axis, config.value<double>(Keys::AXIS_ACCELERATION_X + axis));
        }
        profile.setJunctionDeviation(config.value<double>(Keys::JUNCTION_DEVIATION));
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromLatin1(e.what());
        return false;
    }
    return true;
}

std::optional<WorkProfile> WorkProfileManager::profileFromConfig(
    const controller::config::Config &config, QString *error)
{
    WorkProfile profile;
    // All six axes are asked for here, whatever the controller has, so one absent key yields no
    // profile at all.
    if (!fillFromConfig(profile, config, error))
        return std::nullopt;
    profile.setName(QString());
    // With id 0 a later save inserts a new row instead of updating one.
    profile.setId(0);
    profile.setOverrideGcodeXyFeedRate(false);
    profile.setXyFeedRate(1000);
    profile.setRemovable(true);
    return profile;
}

std::optional<WorkProfile> WorkProfileManager::profileFromConfig(QString *error) const
{
    if (const controller::config::Config *config = controllerConfig())
        return profileFromConfig(*config, error);
    if (error)
        *error = noController();
    return std::nullopt;
}

bool WorkProfileManager::ensureBaseProfile()
{
    // An existing base profile counts as success even without a controller.
    if (baseProfile())
        return true;
    if (const controller::config::Config *config = controllerConfig())
        return ensureBaseProfile(*config);
    return false;
}

bool WorkProfileManager::ensureBaseProfile(const controller::config::Config &config)
{
    if (baseProfile())
        return true;
    QString error;
    std::optional<WorkProfile> profile = profileFromConfig(config, &error);
    if (!profile) {
        qWarning() << "[w_profile]"
                   << "No base work profile made from the controller configuration:" << error;
        return false;
    }
    // Name and flag are set before the save, since the row and the list entry are both written
    // from this object. The entry joins the end of the list until the next load puts it first.
    profile->setName(tr("Basic"));
    profile->setRemovable(false);
    saveProfile(*profile);
    Q_EMIT profilesLoaded();
    return true;
}

bool WorkProfileManager::updateBaseProfileFromConfig()
{
    const controller::config::Config *config = controllerConfig();
    return config && updateBaseProfileFromConfig(*config);
}

bool WorkProfileManager::updateBaseProfileFromConfig(const controller::config::Config &config)
{
    WorkProfile *profile = base();
    if (!profile)
        return false;
    // A node's or task's rates would come back as the controller's own
    // whenever the base profile is applied.
    if (m_otherThanBaseApplied) {
        qDebug() << "[w_profile]"
                 << "Base work profile kept: the controller holds another profile's values";
        return false;
    }
    // An axis the controller lacks has no setting of its own to mirror.
    const controller::Controller *cnc = applicationController();
    const int axes = cnc ? cnc->info.object()->axesCount() : axisCount;
    QString error;
    // This fills the listed profile itself, so pointers to it show the new values at once. With
    // four axes, B and C keep what they had.
    if (!fillFromConfig(*profile, config, &error, axes)) {
        qWarning() << "[w_profile]"
                   << "Base work profile not refreshed from the controller configuration:" << error;
        return false;
    }
    // saveProfile assigns its argument to the listed entry; the copy keeps that from being an
    // assignment to itself.
    WorkProfile copy = *profile;
    saveProfile(copy);
    return true;
}

bool WorkProfileManager::takeRewrittenSettingsAsBase(const controller::config::Config &config)
{
    // Cleared first, because the update refuses to run while the flag is set.
    m_otherThanBaseApplied = false;
    return updateBaseProfileFromConfig(config);
}

void WorkProfileManager::applyProfile(const WorkProfile *profile)
{
    controller::Controller *cnc = applicationController();
    if (!profile || !cnc)
        return;
    // Set ahead of the writes, so a base profile refresh that ran during them would already see
    // which kind of profile is in force. It stands even when some values are skipped below.
    m_otherThanBaseApplied = profile->isRemovable();
    const WorkProfile::AxisValues rates = profile->g0Velocities();
    const WorkProfile::AxisValues accelerations = profile->accelerations();
    const int axes = cnc->info.object()->axesCount();
    controller::config::Config *config = cnc->config.object();
    bool skipped = false;
    const auto write = [&](int key, std::optional<double> value) {
        // An axis the profile has no value for keeps the controller's own:
        // a zero rate or acceleration would leave it unable to move.
        if (!value || !std::isfinite(*value)) {
            skipped = true;
            return;
        }
        config->set(key, *value);
    };
    const auto axisValue = [](const WorkProfile::AxisValues &values, int axis) {
        return values.contains(axis) ? std::optional<double>(values.value(axis)) : std::nullopt;
    };
    {
        // The scope gathers the writes below into one change and ends with this block, before the
        // warning is logged.
        const controller::config::ConfigChangeScope scope(config);
        write(Keys::JUNCTION_DEVIATION, profile->junctionDeviation());
        // X, Y and Z are written whatever the axis count; the last loop adds the others up to the
        // smaller of that count and six. Four axes add only A, with $113 and $123.
        for (int axis = 0; axis < 3; ++axis)
            write(Keys::AXIS_MAX_RATE_X + axis, axisValue(rates, axis));
        for (int axis = 0; axis < 3; ++axis)
            write(Keys::AXIS_ACCELERATION_X + axis, axisValue(accelerations, axis));
        for (int axis = 3; axis < std::min(axes, axisCount); ++axis) {
            write(Keys::AXIS_MAX_RATE_X + axis, axisValue(rates, axis));
            write(Keys::AXIS_ACCELERATION_X + axis, axisValue(accelerations, axis));
        }
    }
    if (skipped) {
        qWarning() << "[w_profile]"
                   << "Work profile" << profile->name()
                   << "lacks values for some axes; the controller keeps its own there";
    }
}

void WorkProfileManager::applyProfileById(int id)
{
    // An unknown id gives null, which applyProfile ignores, so the controller keeps its settings.
    applyProfile(id == 0 ? baseProfile() : profileById(id));
}

void WorkProfileManager::setBasicConfigRates() { applyProfile(baseProfile()); }
