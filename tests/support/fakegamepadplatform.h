#pragma once

#include "services/gamepad/gamepadplatform.h"

#include <QMap>

namespace support {

// Pads that are not there: the suite plugs and unplugs them.
class FakeGamepadPlatform : public GamepadPlatform
{
public:
    QList<int> connectedGamepads() const override { return pads.keys(); }
    QString gamepadName(int deviceId) const override { return pads.value(deviceId); }

    void plug(int deviceId, const QString &name)
    {
        pads.insert(deviceId, name);
        Q_EMIT gamepadConnected(deviceId);
    }
    void unplug(int deviceId)
    {
        pads.remove(deviceId);
        Q_EMIT gamepadDisconnected(deviceId);
    }

    QMap<int, QString> pads;
};

} // namespace support
