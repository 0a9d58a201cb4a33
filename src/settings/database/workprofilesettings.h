#pragma once

#include "settings/records/workprofile.h"

#include <QList>
#include <QString>

class SettingsBase;

// The store of work profiles (table work_profile). A base profile is stored
// with its controller's id; the operator's profiles, shared by every
// controller, with 0. Holds nothing between calls; create one for each use.
// Every database argument defaults to the application's.
class WorkProfileSettings
{
public:
    // The profiles of every controller (id 0) and of this one, base profiles
    // first.
    QList<WorkProfile> load(int controllerId, SettingsBase *database = nullptr);
    // Inserts a new profile (id 0) and gives it the new id, or updates a
    // stored one, which never moves to another controller. Returns the id,
    // 0 when the insert failed.
    int save(WorkProfile &profile, int controllerId, SettingsBase *database = nullptr);
    void remove(const WorkProfile &profile, SettingsBase *database = nullptr);

    // The values in axis order, each in the C locale with 6 significant
    // digits, joined by "," without blanks.
    static QString joinAxisValues(const QList<double> &values);
    // Empty parts dropped; the numbers go to X, Y, Z, A, B and C in turn,
    // further ones are ignored and a part that is no number reads 0. A short
    // list gives only the axes it holds.
    static WorkProfile::AxisValues parseAxisValues(const QString &text);
};
