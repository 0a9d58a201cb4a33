#pragma once

#include <QList>
#include <QObject>
#include <QString>

// Where the gamepads come from: the platform's list of connected pads and its
// connect and disconnect notices. The manager reads the platform only
// through this, so a suite can stand in for the pads it has not got.
class GamepadPlatform : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The device ids of the connected pads, in the platform's order.
    virtual QList<int> connectedGamepads() const = 0;
    // Empty when the platform knows no name for the pad.
    virtual QString gamepadName(int deviceId) const = 0;

Q_SIGNALS:
    void gamepadConnected(int deviceId);
    void gamepadDisconnected(int deviceId);
};

// The pads Qt's gamepad service reports.
class QtGamepadPlatform : public GamepadPlatform
{
    Q_OBJECT
public:
    explicit QtGamepadPlatform(QObject *parent = nullptr);

    QList<int> connectedGamepads() const override;
    QString gamepadName(int deviceId) const override;
};
