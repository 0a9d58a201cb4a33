/*
 * Holds the state of the machine axes and takes each axis's type and travel from the controller
 * configuration. The constructor reads the type once, then the configuration's change signal leads
 * through onConfigChanged() to updateType(), which emits only when the axis's own bit has flipped.
 * The container creates the axes in index order and forwards their change signals with the axis
 * attached. Position differences go through delta(), so the type decides whether a result wraps.
 */
#include "axes.h"

#include "cncdataprovider.h"
#include "config/configkeys.h"
#include "util/angles.h"

#include <QDebug>

namespace controller {

Axis::Axis(AxisId id, CncDataProvider *registry, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_name(axisIdToString(id))
    , m_registry(registry)
{
    watchConfig();
}

config::Config *Axis::config() const { return m_registry ? m_registry->config.object() : nullptr; }

void Axis::watchConfig()
{
    config::Config *configuration = config();
    if (!configuration) {
        // Without a configuration there is no $376: the axis stays linear.
        qWarning() << "[config]"
                   << "Axis" << m_name << "has no configuration to follow";
        return;
    }
    // The type follows this object from here on, while maxTravel() asks the registry again on
    // every call.
    m_watched = configuration;
    connect(configuration, &config::Config::changed, this, &Axis::onConfigChanged);
    updateType();
}

void Axis::onConfigChanged(const config::Config::SPtr &difference)
{
    // One key carries the bits of all axes, so a change meant for another axis arrives here too;
    // updateType() then finds its own bit unchanged and stays silent.
    if (difference->contains(config::ConfigKeys::ROTARY_AXIS_BITMAP))
        updateType();
}

void Axis::updateType()
{
    // The configuration whose change is being handled, not whatever the
    // registry holds by now.
    if (!m_watched)
        return;
    // A configuration that is not the controller's own (a "$$" reply of an
    // older firmware) may lack the key; the axis keeps its type then.
    if (!m_watched->contains(config::ConfigKeys::ROTARY_AXIS_BITMAP)) {
        qWarning() << "[config]"
                   << "Axis" << m_name << "has no $376 to read its type from";
        return;
    }
    const int bitmap = m_watched->value<int>(config::ConfigKeys::ROTARY_AXIS_BITMAP);
    // Bit i belongs to axis i. A bitmap of 24 (binary 11000) shifted by 3 for A leaves 3, whose
    // low bit makes A rotary; for X the low bit is 0.
    const qint32 type = (bitmap >> int(m_id)) & 1;
    if (type == m_type)
        return;
    // Stored before the signals, so that a slot calling isRotary() or unitsText() gets the new
    // type.
    m_type = type;
    Q_EMIT changed();
    Q_EMIT typeChanged();
}

QString Axis::unitsText() const { return isRotary() ? tr("deg") : tr("mm"); }

double Axis::maxTravel() const
{
    const config::Config *configuration = config();
    if (!configuration)
        return 0.0;
    const int key = config::ConfigKeys::MAX_TRAVEL_VALUE_X + int(m_id);
    if (!configuration->contains(key)) {
        if (!m_maxTravelMissingReported)
            qWarning() << "[config]"
                       << "Axis" << m_name << "has no"
                       << qPrintable(QLatin1Char('$') + QString::number(key))
                       << "to read its maximum travel from";
        m_maxTravelMissingReported = true;
        return m_maxTravel;
    }
    // A successful read rearms the warning, so a later loss of the key is reported once more.
    m_maxTravelMissingReported = false;
    m_maxTravel = configuration->maxTravel(m_id);
    return m_maxTravel;
}

double Axis::delta(double a, double b) const
{
    const double d = a - b;
    // With a = 10 and b = 350 a linear axis gives -340 and a rotary one 20.
    return isRotary() ? normalizeAngle(d) : d;
}

void Axis::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    Q_EMIT changed();
}

void Axis::setRotationVector(float x, float y, float z)
{
    const Vector3D vector(x, y, z);
    if (vector == m_rotationVector)
        return;
    m_rotationVector = vector;
    Q_EMIT changed();
}

void Axis::setLinkedAxis(Axis *axis)
{
    if (axis == m_linkedAxis)
        return;
    // Only the pointer is kept, without ownership; null removes the link.
    m_linkedAxis = axis;
    Q_EMIT changed();
}

Axes::Axes(CncDataProvider *registry, QObject *parent)
    : QObject(parent)
{
    for (int id = X; id <= C; ++id)
        m_axes.append(new Axis(AxisId(id), registry, this));
    for (Axis *axis : qAsConst(m_axes))
        connect(axis, &Axis::changed, this, [this, axis] { Q_EMIT changed(axis); });
    x()->setEnabled(true);
    y()->setEnabled(true);
    z()->setEnabled(true);
}

Axis *Axes::at(int index) const
{
    return index >= 0 && index < m_axes.size() ? m_axes.at(index) : nullptr;
}

Axis *Axes::byName(const QString &name) const
{
    for (Axis *axis : m_axes) {
        if (axis->name() == name)
            return axis;
    }
    return nullptr;
}

QList<Axis *> Axes::rotaryAxes() const
{
    QList<Axis *> result;
    for (Axis *axis : m_axes) {
        if (axis->isRotary())
            result.append(axis);
    }
    return result;
}

Vector6D Axes::difference(const Vector6D &a, const Vector6D &b) const
{
    Vector6D result;
    for (int i = 0; i < Vector6D::size; ++i) {
        // The narrowing to float can leave the range delta() guarantees: 359.99999 becomes 360.0f.
        const float d = float(m_axes.at(i)->delta(a[i], b[i]));
        // An angle just below 360 rounds up to 360 as a float, which is 0.
        result[i] = m_axes.at(i)->isRotary() && d >= 360.0f ? 0.0f : d;
    }
    return result;
}

} // namespace controller
