#pragma once

#include "support/stationrig.h"

#include <QObject>

#include <memory>

namespace support {

// The base of a firmware suite: its station, started before the cases; the
// suite skipped on one line where this build was made without the
// simulator's tools, failed where it was made with them and has no simulator.
class FirmwareSuite : public QObject
{
    Q_OBJECT

protected:
    std::unique_ptr<StationRig> m_rig;

private Q_SLOTS:
    void initTestCase();
};

} // namespace support
