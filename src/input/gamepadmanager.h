#pragma once

#include <QObject>

// The gamepads and the profiles that map their buttons.
class GamepadManager : public QObject
{
    Q_OBJECT
public:
    explicit GamepadManager(QObject *parent = nullptr);
    ~GamepadManager() override;

    // The application's manager; null when there is none.
    static GamepadManager *instance();

    // Binds the current gamepad again, after releasing it. No gamepad is
    // bound yet, so there is nothing to do.
    void reconnectCurrent() { }
    // Releases the bindings of every gamepad; none are bound yet.
    void releaseAll() { }
};
