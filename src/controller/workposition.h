#pragma once

#include "util/vector.h"

#include <QObject>

namespace controller {

class CncDataProvider;

// The work position of the six axes: machine position minus work offset,
// kept current from the status reports and the axes' settings.
class WorkPosition : public QObject
{
    Q_OBJECT
public:
    explicit WorkPosition(CncDataProvider *registry, QObject *parent = nullptr);

    const Vector6D &position() const { return m_position; }
    void update();

Q_SIGNALS:
    void changed();

private:
    Vector6D m_position;
    CncDataProvider *m_registry;
};

} // namespace controller
