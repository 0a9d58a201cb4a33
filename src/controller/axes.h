#pragma once

#include "axisid.h"
#include "config/config.h"
#include "util/vector.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace controller {

class CncDataProvider;

// One machine axis. Whether it is rotary is not a station setting: it follows
// the axis's bit of $376 and is re-read whenever the controller configuration
// reports a change of that key.
class Axis : public QObject
{
    Q_OBJECT

public:
    enum Type : qint32 { Linear = 0, Rotary = 1 };

    // Reads the type at once. Without a configuration, or without $376 in it,
    // the axis stays linear and says so in a warning.
    Axis(AxisId id, CncDataProvider *registry, QObject *parent = nullptr);

    AxisId id() const { return m_id; }
    const QString &name() const { return m_name; }
    bool isEnabled() const { return m_enabled; }
    int type() const { return m_type; }
    bool isRotary() const { return m_type == Rotary; }
    bool isLinear() const { return m_type == Linear; }
    const Vector3D &rotationVector() const { return m_rotationVector; }
    Axis *linkedAxis() const { return m_linkedAxis; }

    QString unitsText() const;
    // From the controller configuration; 0 without one. A configuration that
    // lacks the key gives the last value read, with one warning.
    double maxTravel() const;
    // a - b; for a rotary axis the angle in [0, 360).
    double delta(double a, double b) const;

    void setEnabled(bool enabled);
    void setRotationVector(float x, float y, float z);
    void setLinkedAxis(Axis *axis);

Q_SIGNALS:
    void changed();
    void typeChanged();

private:
    config::Config *config() const;
    void watchConfig();
    void onConfigChanged(const config::Config::SPtr &difference);
    void updateType();

    bool m_enabled = false;
    AxisId m_id;
    qint32 m_type = Linear;
    Vector3D m_rotationVector;
    Axis *m_linkedAxis = nullptr;
    QString m_name;
    CncDataProvider *m_registry;
    QPointer<config::Config> m_watched;
    mutable double m_maxTravel = 0.0;
    mutable bool m_maxTravelMissingReported = false;
};

// The controller's six axes X, Y, Z, A, B, C; list index equals AxisId. X, Y
// and Z start enabled, the others wait for the application to enable them.
class Axes : public QObject
{
    Q_OBJECT

public:
    explicit Axes(CncDataProvider *registry, QObject *parent = nullptr);

    // Null for an index outside 0..5.
    Axis *at(int index) const;
    Axis *x() const { return m_axes.at(X); }
    Axis *y() const { return m_axes.at(Y); }
    Axis *z() const { return m_axes.at(Z); }
    Axis *a() const { return m_axes.at(A); }
    Axis *b() const { return m_axes.at(B); }
    Axis *c() const { return m_axes.at(C); }
    // Exact, case-sensitive name; null when none.
    Axis *byName(const QString &name) const;
    QList<Axis *> rotaryAxes() const;

    // a - b per axis, as Axis::delta: rotary components in [0, 360). This is
    // the work position from the machine position and the work offset.
    Vector6D difference(const Vector6D &a, const Vector6D &b) const;

Q_SIGNALS:
    void changed(controller::Axis *axis);

private:
    QList<Axis *> m_axes;
};

} // namespace controller
