#include "configboundstracker.h"

#include "configkeys.h"

#include <QDebug>

#include <exception>

namespace controller::config {

ConfigBoundsTracker::ConfigBoundsTracker(Config *config)
    : QObject(config)
    , m_config(config)
{
    connect(config, &Config::changed, this, &ConfigBoundsTracker::onConfigChanged);
    update();
}

ConfigBoundsTracker *ConfigBoundsTracker::of(Config *config)
{
    auto *tracker = config->findChild<ConfigBoundsTracker *>(QString(), Qt::FindDirectChildrenOnly);
    return tracker ? tracker : new ConfigBoundsTracker(config);
}

void ConfigBoundsTracker::onConfigChanged(const Config::SPtr &difference)
{
    for (const int key : { ConfigKeys::TOOL_MODE, ConfigKeys::HOMING_DIRECTION_INVERT,
             ConfigKeys::MAX_TRAVEL_VALUE_X, ConfigKeys::MAX_TRAVEL_VALUE_Y,
             ConfigKeys::MAX_TRAVEL_VALUE_Z }) {
        if (difference->contains(key)) {
            update();
            return;
        }
    }
}

void ConfigBoundsTracker::update()
{
    // Runs from the constructor and from the change signal, where a missing
    // key must not escape.
    Vector3D bounds;
    try {
        bounds = computeBounds();
    } catch (const std::exception &e) {
        qWarning() << "[config]"
                   << "Machine bounds keep their last value:" << e.what();
        return;
    }
    if (bounds == m_bounds)
        return;
    m_bounds = bounds;
    Q_EMIT machineBoundsChanged(m_bounds);
}

Vector3D ConfigBoundsTracker::computeBounds() const
{
    const int inverted = m_config->value<int>(ConfigKeys::HOMING_DIRECTION_INVERT);
    const double travelZ = m_config->value<double>(ConfigKeys::MAX_TRAVEL_VALUE_Z);
    const double travelY = m_config->value<double>(ConfigKeys::MAX_TRAVEL_VALUE_Y);
    const double travelX = m_config->value<double>(ConfigKeys::MAX_TRAVEL_VALUE_X);

    // An axis homes at its positive end unless its bit of $23 is set, so the
    // machine space lies on the negative side of machine zero.
    const auto signedTravel = [inverted](double travel, int axis) {
        const float value = float(travel);
        return (inverted & (1 << axis)) ? value : -value;
    };
    Vector3D bounds(signedTravel(travelX, X), signedTravel(travelY, Y), signedTravel(travelZ, Z));
    // A lathe works in the X-Z plane.
    if (m_config->toolMode() == Tool::Lathe)
        bounds[Y] = 0.0f;
    return bounds;
}

} // namespace controller::config
