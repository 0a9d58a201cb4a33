/*
 * Answers questions about a work profile's per-axis rates. The lookups by name and the XY minimum
 * use the whole-number getter, while the maximum reads the stored fractions directly.
 */
#include "settings/records/workprofile.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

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

int WorkProfile::g0VelocityByAxisName(const QString &name) const
{
    // The position in this list is the axis key, so "A" gives 3; the order must stay that of the
    // keys.
    static const QStringList names { QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"),
        QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") };
    const int axis = names.indexOf(name);
    return axis < 0 ? 0 : g0Velocity(axis);
}

// An axis without a value counts as 0, so a missing X or Y rate brings the minimum down to 0.
int WorkProfile::minXyG0Velocity() const { return std::min(g0Velocity(0), g0Velocity(1)); }

double WorkProfile::maxG0Velocity() const
{
    double largest = 0.0;
    for (const double value : m_g0Velocity)
        largest = std::max(largest, value);
    return largest;
}

int WorkProfile::wholeNumber(double value)
{
    // A stored text may hold anything; converting an out-of-range double to
    // int is undefined, so such values are held to the int range.
    if (std::isnan(value))
        return 0;
    // NaN has to be gone by here, as clamp would pass it through. In range, -2.7 becomes -2; 3e10
    // is held to 2147483647.
    constexpr double low = std::numeric_limits<int>::min();
    constexpr double high = std::numeric_limits<int>::max();
    return int(std::trunc(std::clamp(value, low, high)));
}
