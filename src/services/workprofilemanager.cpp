#include "workprofilemanager.h"

#include "settings/database/workprofilesettings.h"

namespace {

WorkProfileManager *theManager = nullptr;

} // namespace

WorkProfileManager::WorkProfileManager(QObject *parent)
    : QObject(parent)
{
    theManager = this;
}

WorkProfileManager::~WorkProfileManager()
{
    if (theManager == this)
        theManager = nullptr;
}

WorkProfileManager *WorkProfileManager::instance() { return theManager; }

void WorkProfileManager::loadProfiles(int controllerId)
{
    m_profiles = WorkProfileSettings().load(controllerId);
}

const WorkProfile *WorkProfileManager::baseProfile() const
{
    for (const WorkProfile &profile : m_profiles) {
        if (!profile.isRemovable())
            return &profile;
    }
    return nullptr;
}

const WorkProfile *WorkProfileManager::profileById(int id) const
{
    for (const WorkProfile &profile : m_profiles) {
        if (profile.id() == id)
            return &profile;
    }
    return nullptr;
}
