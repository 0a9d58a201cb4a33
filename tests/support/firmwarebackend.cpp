/*
 * Picks the controller for a case: the simulator bridge or, for any other kind, the fake firmware.
 */
#include "firmwarebackend.h"

#include "support/fakefirmware.h"
#include "support/simulatorbridge.h"

namespace support {

std::unique_ptr<FirmwareBackend> FirmwareBackend::make(Kind kind, const QStringList &options)
{
    if (kind == Kind::Simulator)
        return std::make_unique<SimulatorBridge>(options);
    return std::make_unique<FakeFirmware>(options);
}

} // namespace support
