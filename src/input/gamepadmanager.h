#pragma once

#include <QObject>

// The gamepads and the profiles that map their buttons.
class GamepadManager : public QObject
{
    Q_OBJECT
public:
    explicit GamepadManager(QObject *parent = nullptr);
    ~GamepadManager() override;
};
