#pragma once

#include <QMap>
#include <QString>

// A named set of per-axis maximum (G0) rates and accelerations, a junction
// deviation and an XY working feed rate with its override flag. Axis keys 0
// to 5 stand for X, Y, Z, A, B and C. Each controller has one base profile,
// which cannot be removed; the operator's profiles are shared by all.
//
// The maps keep the fractions a controller's setting or a stored profile
// carries; the per-axis getters truncate towards zero and give 0 for an axis
// without a value.
class WorkProfile
{
public:
    using AxisValues = QMap<int, double>;

    WorkProfile() = default;
    WorkProfile(const QString &name, int id, const AxisValues &g0Velocity,
        const AxisValues &acceleration, bool overrideGcodeXyFeedRate, double junctionDeviation,
        int xyFeedRate, bool removable);

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // The work_profile row; 0 while the profile has none.
    int id() const { return m_id; }
    void setId(int id) { m_id = id; }

    // In mm/min, deg/min for a rotary axis.
    int g0Velocity(int axis) const { return truncated(m_g0Velocity, axis); }
    void setG0Velocity(int axis, double value) { m_g0Velocity.insert(axis, value); }
    AxisValues g0Velocities() const { return m_g0Velocity; }
    // "X", "Y", "Z", "A", "B" or "C", case-sensitive; 0 for any other name.
    int g0VelocityByAxisName(const QString &name) const;
    int minXyG0Velocity() const;
    // The largest rate; 0 when no rate is above 0.
    double maxG0Velocity() const;

    // In mm/sec^2, deg/sec^2 for a rotary axis.
    int acceleration(int axis) const { return truncated(m_acceleration, axis); }
    void setAcceleration(int axis, double value) { m_acceleration.insert(axis, value); }
    AxisValues accelerations() const { return m_acceleration; }

    // In mm.
    double junctionDeviation() const { return m_junctionDeviation; }
    void setJunctionDeviation(double value) { m_junctionDeviation = value; }
    // The profile's XY feed rate replaces the program's.
    bool overrideGcodeXyFeedRate() const { return m_overrideGcodeXyFeedRate; }
    void setOverrideGcodeXyFeedRate(bool value) { m_overrideGcodeXyFeedRate = value; }
    int xyFeedRate() const { return m_xyFeedRate; }
    void setXyFeedRate(int value) { m_xyFeedRate = value; }
    // False for a controller's base profile.
    bool isRemovable() const { return m_removable; }
    void setRemovable(bool removable) { m_removable = removable; }

    // Truncated towards zero and held to the int range; NaN gives 0.
    static int wholeNumber(double value);

private:
    static int truncated(const AxisValues &values, int axis)
    {
        return wholeNumber(values.value(axis, 0.0));
    }

    QString m_name;
    int m_id = 0;
    AxisValues m_g0Velocity;
    AxisValues m_acceleration;
    double m_junctionDeviation = 0.0;
    bool m_overrideGcodeXyFeedRate = false;
    int m_xyFeedRate = 0;
    bool m_removable = true;
};
