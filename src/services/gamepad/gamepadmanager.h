#pragma once

#include <QList>
#include <QObject>

class Gamepad;
class GamepadPlatform;
class MainSettings;

// The gamepads connected, owned and rebuilt whenever one connects; the
// current one, chosen by the saved device name (gamepadDevice), carries
// profile 1 and is the only one bound to the machine.
class GamepadManager : public QObject
{
    Q_OBJECT
public:
    // Lists the pads already connected one turn later, for platforms that
    // report only those that connect afterwards.
    explicit GamepadManager(MainSettings *settings, QObject *parent = nullptr);
    ~GamepadManager() override;

    // The application's manager; null when there is none.
    static GamepadManager *instance();

    // Replaces where the pads come from (taking it over); the list stays
    // until the next rebuild.
    void setPlatform(GamepadPlatform *platform);

    // Rebuilds the list, then releases and binds the current gamepad again.
    void init(int deviceId = -1);
    // Releases and deletes every gamepad, lists the connected ones and
    // selects the current one again by the saved name, with profile 1.
    void refresh();
    // The first gamepad named as saved becomes current; false, and none
    // current, without one.
    bool selectCurrent();
    Gamepad *current() const { return m_current; }
    // Any listed gamepad, or null.
    void setCurrent(Gamepad *gamepad);
    const QList<Gamepad *> &gamepads() const { return m_gamepads; }

    // Stored profile 1 into the current gamepad's map; without that row the
    // map stays.
    void loadProfile();
    void saveProfile(int id, const QString &name, Gamepad *gamepad);

    // Binds the current gamepad again, after releasing it.
    void reconnectCurrent();
    // Releases the bindings of every gamepad.
    void releaseAll();

Q_SIGNALS:
    // The list was rebuilt: every gamepad listed before is deleted.
    void gamepadsRebuilt();

private:
    void disconnected(int deviceId);

    MainSettings *m_settings;
    GamepadPlatform *m_platform = nullptr;
    QList<Gamepad *> m_gamepads;
    Gamepad *m_current = nullptr;
};
