#pragma once

#include <QMap>
#include <QString>

// A named set of per-axis maximum (G0) rates and accelerations, a junction
// deviation and an XY working feed rate with its override flag. Axis keys 0
// to 5 stand for X, Y, Z, A, B and C. Each controller has one base profile,
// which cannot be removed; the operator's profiles are shared by all.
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
    AxisValues g0Velocity() const { return m_g0Velocity; }
    void setG0Velocity(const AxisValues &values) { m_g0Velocity = values; }
    AxisValues acceleration() const { return m_acceleration; }
    void setAcceleration(const AxisValues &values) { m_acceleration = values; }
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

private:
    QString m_name;
    int m_id = 0;
    AxisValues m_g0Velocity;
    AxisValues m_acceleration;
    double m_junctionDeviation = 0.0;
    bool m_overrideGcodeXyFeedRate = false;
    int m_xyFeedRate = 0;
    bool m_removable = true;
};
