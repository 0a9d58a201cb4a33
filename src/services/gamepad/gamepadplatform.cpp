/*
 * Forwards Qt's process-wide gamepad manager to the GamepadPlatform interface: its connect and
 * disconnect signals are passed on signal to signal, and both queries ask the manager afresh, so
 * nothing is cached here.
 */
#include "services/gamepad/gamepadplatform.h"

#include <QGamepadManager>

QtGamepadPlatform::QtGamepadPlatform(QObject *parent)
    : GamepadPlatform(parent)
{
    QGamepadManager *pads = QGamepadManager::instance();
    connect(pads, &QGamepadManager::gamepadConnected, this, &GamepadPlatform::gamepadConnected);
    connect(
        pads, &QGamepadManager::gamepadDisconnected, this, &GamepadPlatform::gamepadDisconnected);
}

QList<int> QtGamepadPlatform::connectedGamepads() const
{
    return QGamepadManager::instance()->connectedGamepads();
}

QString QtGamepadPlatform::gamepadName(int deviceId) const
{
    return QGamepadManager::instance()->gamepadName(deviceId);
}
