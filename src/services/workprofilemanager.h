#pragma once

#include "settings/records/workprofile.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace controller::config {
class Config;
}

// The work profiles of the connected controller: its base profile first, then
// the operator's own, shared by every controller. Applying a profile writes
// its rates, accelerations and junction deviation into the controller's
// configuration in one change, so that only the settings whose text changed
// are sent.
//
// A profile pointer handed out stays valid until the event that dropped the
// profile from the list (a load, a delete) has been handled.
class WorkProfileManager : public QObject
{
    Q_OBJECT
public:
    explicit WorkProfileManager(QObject *parent = nullptr);
    ~WorkProfileManager() override;

    // The one of the application's managers; null when there is none.
    static WorkProfileManager *instance();

    // Copies, in list order: the base profile first after a load.
    QList<WorkProfile> profiles() const;
    // The first profile that cannot be removed, or null.
    const WorkProfile *baseProfile() const;
    // The first profile with the id or exactly the name, or null.
    const WorkProfile *profileById(int id) const;
    const WorkProfile *profileByName(const QString &name) const;

    // The rates ($110 on), accelerations ($120 on) of the first axes and the
    // junction deviation ($11) of the configuration, in that order, fractions
    // kept; the other axes keep theirs. False when a key is missing: values
    // read before it stay, and error says why ("key does not exist").
    static bool fillFromConfig(WorkProfile &profile, const controller::config::Config &config,
        QString *error = nullptr, int axes = 6);
    // A new removable profile filled from the configuration, without a name
    // and with an XY feed rate of 1000; nothing when a key is missing.
    static std::optional<WorkProfile> profileFromConfig(
        const controller::config::Config &config, QString *error = nullptr);
    // The same from the controller's configuration; nothing without one.
    std::optional<WorkProfile> profileFromConfig(QString *error = nullptr) const;

    // Inserts a new profile (id 0), which receives its id, or updates the
    // stored one; the listed profile with the id takes the values, else the
    // profile joins the list. Nothing is announced.
    void saveProfile(WorkProfile &profile);
    // Removes the row and the listed profile with the profile's id; the base
    // profile is never deleted.
    void deleteProfile(const WorkProfile &profile);
    void clearProfiles();

    // Makes, stores and announces the base profile from the configuration
    // (by default the controller's) when there is none. False when it was
    // needed but could not be made; nothing is stored then.
    bool ensureBaseProfile();
    bool ensureBaseProfile(const controller::config::Config &config);
    // The base profile takes the configuration's values for the axes the
    // controller has and is stored. False without a base profile, while
    // another profile is applied (the controller then holds that one's
    // values, not its own), or when a key is missing: the values read before
    // it stay in memory, nothing is stored.
    bool updateBaseProfileFromConfig();
    bool updateBaseProfileFromConfig(const controller::config::Config &config);
    // Every setting of the controller was written anew (a restore, a reset
    // to defaults): whatever profile was applied before, the controller
    // holds its own values again, and the base profile takes them as
    // updateBaseProfileFromConfig does.
    bool takeRewrittenSettingsAsBase(const controller::config::Config &config);

    // Nothing for null or without a controller. The profile applied last
    // decides whether the controller's values are its own.
    void applyProfile(const WorkProfile *profile);
    // Id 0 applies the base profile.
    void applyProfileById(int id);

public Q_SLOTS:
    // Replaces the list by the profiles stored for the connected controller.
    void loadProfiles();
    // Applies the base profile.
    void setBasicConfigRates();

Q_SIGNALS:
    void profilesLoaded();

private:
    WorkProfile *listed(int id) const;
    WorkProfile *base() const;
    void addProfile(const WorkProfile &profile);
    // Moves the profile out of the list; it is deleted once control returns
    // to the event loop.
    void retire(std::vector<std::unique_ptr<WorkProfile>>::iterator position);

    std::vector<std::unique_ptr<WorkProfile>> m_profiles;
    std::vector<std::unique_ptr<WorkProfile>> m_retired;
    // None applied yet counts as the base: the controller holds its own.
    bool m_otherThanBaseApplied = false;
};
