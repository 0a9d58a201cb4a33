#pragma once

#include "services/workprofile.h"

#include <QList>
#include <QObject>

// The work profiles of the connected controller: its base profile first, then
// the operator's own, shared by every controller.
class WorkProfileManager : public QObject
{
    Q_OBJECT
public:
    explicit WorkProfileManager(QObject *parent = nullptr);
    ~WorkProfileManager() override;

    // The one of the application's managers.
    static WorkProfileManager *instance();

    // Replaces the profiles by those stored for the controller (0 for none).
    void loadProfiles(int controllerId);

    const QList<WorkProfile> &profiles() const { return m_profiles; }
    // The first profile that cannot be removed, or null.
    const WorkProfile *baseProfile() const;
    // Null for an id that no loaded profile has.
    const WorkProfile *profileById(int id) const;

private:
    QList<WorkProfile> m_profiles;
};
