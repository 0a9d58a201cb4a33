#pragma once

#include "config.h"
#include "util/vector.h"

#include <QObject>

namespace controller::config {

// The far corner of the machine's travel box, from the maximum travels, the
// homing directions ($23) and the tool mode, kept up to date as the
// configuration changes. It is the configuration's child and dies with it.
class ConfigBoundsTracker : public QObject
{
    Q_OBJECT

public:
    // While the configuration lacks a key the bounds are made of, they keep
    // their last value (zero at first) and every failed update is logged.
    explicit ConfigBoundsTracker(Config *config);

    // The configuration's own tracker, made on first use, so that every
    // reader shares one and its warnings.
    static ConfigBoundsTracker *of(Config *config);

    const Vector3D &machineBounds() const { return m_bounds; }

Q_SIGNALS:
    void machineBoundsChanged(Vector3D bounds);

private:
    void onConfigChanged(const Config::SPtr &difference);
    void update();
    Vector3D computeBounds() const;

    Config *m_config;
    Vector3D m_bounds;
};

} // namespace controller::config
