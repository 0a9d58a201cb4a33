/*
 * Fills every member at once from the given values; the header's initial values, such as id 0 and
 * removable, apply only to a default-constructed profile.
 */
#include "services/workprofile.h"

WorkProfile::WorkProfile(const QString &name, int id, const AxisValues &g0Velocity,
    const AxisValues &acceleration, bool overrideGcodeXyFeedRate, double junctionDeviation,
    int xyFeedRate, bool removable)
    : m_name(name)
    , m_id(id)
    , m_g0Velocity(g0Velocity)
    , m_acceleration(acceleration)
    , m_junctionDeviation(junctionDeviation)
    , m_overrideGcodeXyFeedRate(overrideGcodeXyFeedRate)
    , m_xyFeedRate(xyFeedRate)
    , m_removable(removable)
{ }
