/*
 * Recomputes the work position whenever the machine position, the work offset or the axes change,
 * and announces it only when an axis differs noticeably.
 */
#include "workposition.h"

#include "axes.h"
#include "cncdataprovider.h"
#include "status/cncstatus.h"
#include "util/fuzzycompare.h"

namespace controller {

WorkPosition::WorkPosition(CncDataProvider *registry, QObject *parent)
    : QObject(parent)
    , m_registry(registry)
{
    CncStatus *status = m_registry->status.object();
    connect(status, &CncStatus::machinePosChanged, this, &WorkPosition::update);
    connect(status, &CncStatus::workOffsetChanged, this, &WorkPosition::update);
    connect(m_registry->axes.object(), &Axes::changed, this, &WorkPosition::update);
    update();
}

void WorkPosition::update()
{
    const CncStatus *status = m_registry->status.object();
    const Vector6D position
        = m_registry->axes->difference(status->machinePos(), status->workOffset());
    for (int axis = 0; axis < 6; ++axis) {
        // Compared with the last stored position, not the last computed one, so tiny movements add
        // up until they count.
        if (!fuzzyCompareF(position[axis], m_position[axis])) {
            // Stored whole before the signal, so listeners read all six new values.
            m_position = position;
            Q_EMIT changed();
            return;
        }
    }
}

} // namespace controller
