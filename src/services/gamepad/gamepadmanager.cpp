/*
 * Keeps one Gamepad object for each connected device and binds the current one to the machine.
 * When the platform reports a new pad, init() rebuilds the whole list with refresh(), which also
 * selects the current gamepad and loads its profile, and then binds it with reconnectCurrent(). A
 * disconnect only releases. refresh() called alone leaves the new current gamepad unbound.
 */
#include "services/gamepad/gamepadmanager.h"

#include "services/gamepad/gamepad.h"
#include "services/gamepad/gamepadplatform.h"
#include "settings/database/gamepadsettings.h"
#include "settings/mainsettings.h"

#include <QTimer>

namespace {

GamepadManager *theManager = nullptr;

// The one profile the station uses.
constexpr int profileId = 1;

} // namespace

GamepadManager::GamepadManager(MainSettings *settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    theManager = this;
    setPlatform(new QtGamepadPlatform);
    // Runs from the event loop, so whoever creates the manager can still replace the platform or
    // connect to gamepadsRebuilt() before the first list is built. With this as context, the call
    // is dropped if the manager is destroyed first.
    QTimer::singleShot(0, this, [this] { init(); });
}

GamepadManager::~GamepadManager()
{
    // A manager created later may have taken the pointer over, and it must not be cleared for that
    // one.
    if (theManager == this)
        theManager = nullptr;
    // The gamepads are created without a parent, so nothing else deletes them.
    qDeleteAll(m_gamepads);
}

GamepadManager *GamepadManager::instance() { return theManager; }

void GamepadManager::setPlatform(GamepadPlatform *platform)
{
    // Deleting the old platform also ends its connections to this manager. With null in its place,
    // the next refresh() gives an empty list.
    delete m_platform;
    m_platform = platform;
    if (!platform)
        return;
    platform->setParent(this);
    connect(platform, &GamepadPlatform::gamepadConnected, this, &GamepadManager::init);
    connect(platform, &GamepadPlatform::gamepadDisconnected, this, &GamepadManager::disconnected);
}

void GamepadManager::init(int)
{
    // The device id is ignored: one new pad rebuilds the whole list.
    refresh();
    reconnectCurrent();
}

void GamepadManager::refresh()
{
    // Released before deleted: a button held now must not leave its action
    // started.
    releaseAll();
    // Cleared before the deletion, so current() does not point at a deleted gamepad.
    m_current = nullptr;
    qDeleteAll(m_gamepads);
    m_gamepads.clear();
    if (m_platform) {
        for (int id : m_platform->connectedGamepads()) {
            QString name = m_platform->gamepadName(id);
            // selectCurrent() compares this name with the saved one, so two nameless pads share it
            // and the first in the list is chosen.
            if (name.isEmpty())
                name = tr("Xbox gamepad");
            m_gamepads.append(new Gamepad(name, id));
        }
    }
    // A new gamepad starts with the default map, and the stored profile is laid over it.
    if (selectCurrent())
        loadProfile();
    // Within init() this is sent before the current gamepad is bound, so receivers see the new
    // list without live bindings.
    Q_EMIT gamepadsRebuilt();
}

bool GamepadManager::selectCurrent()
{
    m_current = nullptr;
    const QString saved = m_settings ? m_settings->gamepadDevice.value() : QString();
    for (Gamepad *gamepad : qAsConst(m_gamepads)) {
        if (gamepad->name() == saved) {
            m_current = gamepad;
            break;
        }
    }
    return m_current;
}

void GamepadManager::setCurrent(Gamepad *gamepad)
{
    // Moves the pointer only. The gamepad that was current keeps its bindings until it is
    // released, and the new one has none until reconnectCurrent().
    m_current = m_gamepads.contains(gamepad) ? gamepad : nullptr;
}

void GamepadManager::loadProfile()
{
    if (!m_current)
        return;
    const QMap<GamepadSettings::Profile, GamepadSettings::Bindings> profiles
        = GamepadSettings().loadProfiles();
    // The key is the pair of id and name, but only the id is compared, so a renamed profile is
    // still found.
    for (auto it = profiles.cbegin(); it != profiles.cend(); ++it) {
        if (it.key().first != profileId)
            continue;
        for (auto binding = it.value().cbegin(); binding != it.value().cend(); ++binding)
            m_current->setMapping(binding.key(), binding.value());
        return;
    }
}

void GamepadManager::saveProfile(int id, const QString &name, Gamepad *gamepad)
{
    if (gamepad)
        GamepadSettings().saveProfile({ id, name }, gamepad->mapping());
}

void GamepadManager::reconnectCurrent()
{
    if (!m_current)
        return;
    // Releasing first makes this callable repeatedly without doubling the connections.
    m_current->releaseActions();
    m_current->bindActions();
}

void GamepadManager::releaseAll()
{
    for (Gamepad *gamepad : qAsConst(m_gamepads))
        gamepad->releaseActions();
}

void GamepadManager::disconnected(int deviceId)
{
    // What it held when it went must not jog on: its actions finish. It
    // stays listed, unbound, until the next rebuild.
    if (m_current && m_current->deviceId() == deviceId)
        m_current->releaseActions();
}
