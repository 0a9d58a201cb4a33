/*
 * Holds the button map of one gamepad and turns it into live connections. bind() walks the map,
 * finds the signal for each key in the gamepad and lets bindSignal() decide whether the value
 * means a hot-key action or a macro; the connections are collected so that release() can drop
 * them. Editing the map leaves existing connections alone, so a change takes effect only after
 * release() and bind().
 */
#include "services/gamepad/gamepadaction.h"

#include "input/hotkey/action.h"
#include "input/hotkey/actions.h"
#include "scripting/macromanager.h"
#include "services/gamepad/gamepad.h"
#include "settings/records/macroaction.h"

#include <QPointer>
#include <QUuid>

namespace {

using hotkey::HotKeys;

// Null when the actions do not exist yet or any more. The number is cast without a range check, so
// callers must test the result.
hotkey::Action *hotkeyAction(int number)
{
    const hotkey::Actions *actions = hotkey::Actions::instance();
    return actions ? actions->action(HotKeys::Action(number)) : nullptr;
}

// A stored value is read by conversion, whatever its type: a text is no
// action number, a number no uuid.
int actionNumber(const QVariant &value)
{
    // An int converts, and so does text made of digits: "12" gives 12. The text of a uuid does not
    // convert and gives EMPTY, which marks the value as no hot-key action.
    bool converts = false;
    const int number = value.toInt(&converts);
    return converts ? number : HotKeys::EMPTY;
}

QUuid macroId(const QVariant &value)
{
    // Only a uuid, a string or a byte array can name a macro. Text that is no uuid gives a null
    // id, and so does a number.
    if (value.userType() == QMetaType::QUuid)
        return value.toUuid();
    if (value.userType() == QMetaType::QString || value.userType() == QMetaType::QByteArray)
        return QUuid(value.toString());
    return {};
}

} // namespace

GamepadAction::GamepadAction(Gamepad *gamepad)
    : remote_control::DeviceActions(gamepad)
    , m_gamepad(gamepad)
{
    setDefaults();
}

GamepadAction::~GamepadAction() = default;

GamepadAction::ButtonMap GamepadAction::defaultMap()
{
    // The two stick clicks, AXIS_LEFT and AXIS_RIGHT, have no entry, so they do nothing until a
    // mapping is set for them.
    return {
        { Gamepad::BUTTON_A, HotKeys::M_HOME },
        { Gamepad::BUTTON_B, HotKeys::W_HOME },
        { Gamepad::BUTTON_X, HotKeys::GCODE_PROBE_Z },
        { Gamepad::BUTTON_Y, HotKeys::GCODE_SAFE_POSITION },
        { Gamepad::BUTTON_L1, HotKeys::FEED_PLUS },
        { Gamepad::BUTTON_R1, HotKeys::SPINDLE_SPEED_UP },
        { Gamepad::BUTTON_L2, HotKeys::FEED_MINUS },
        { Gamepad::BUTTON_R2, HotKeys::SPINDLE_SLOW_DOWN },
        { Gamepad::BUTTON_SELECT, HotKeys::SPINDLE_ON_OFF },
        { Gamepad::BUTTON_START, HotKeys::GCODE_SEND_PAUSE },
        { Gamepad::AXIS_LEFT_Y_POS, HotKeys::JOG_Y_BACK },
        { Gamepad::AXIS_LEFT_Y_NEG, HotKeys::JOG_Y_AHEAD },
        { Gamepad::AXIS_LEFT_X_POS, HotKeys::JOG_X_RIGHT },
        { Gamepad::AXIS_LEFT_X_NEG, HotKeys::JOG_X_LEFT },
        { Gamepad::AXIS_RIGHT_Y_POS, HotKeys::JOG_FEED_XY_PREV },
        { Gamepad::AXIS_RIGHT_Y_NEG, HotKeys::JOG_FEED_XY_NEXT },
        { Gamepad::AXIS_RIGHT_X_POS, HotKeys::JOG_STEP_NEXT },
        { Gamepad::AXIS_RIGHT_X_NEG, HotKeys::JOG_STEP_PREV },
        { Gamepad::BUTTON_UP, HotKeys::JOG_Z_UP },
        { Gamepad::BUTTON_DOWN, HotKeys::JOG_Z_DOWN },
        { Gamepad::BUTTON_LEFT, HotKeys::JOG_FEED_Z_PREV },
        { Gamepad::BUTTON_RIGHT, HotKeys::JOG_FEED_Z_NEXT },
    };
}

void GamepadAction::setDefaults() { m_map = defaultMap(); }

// Replaces the value of that key and keeps the others, so a profile loaded entry by entry lies on
// top of the defaults.
void GamepadAction::setMapping(int key, const QVariant &value) { m_map.insert(key, value); }

void GamepadAction::bind()
{
    // An empty map therefore cannot mean "nothing assigned"; an input is silenced by a value that
    // is neither an action nor a macro.
    if (m_map.isEmpty())
        setDefaults();
    for (auto it = m_map.cbegin(); it != m_map.cend(); ++it) {
        // A value that cannot be bound adds an empty connection to the list, which disconnect()
        // later ignores.
        if (const Gamepad::SignalEntry *entry = m_gamepad->findSignal(it.key()))
            m_connections.append(bindSignal(entry->signal, it.value()));
    }
}

QMetaObject::Connection GamepadAction::bindSignal(
    void (Gamepad::*signal)(bool), const QVariant &value)
{
    // The value is read both ways, and an existing hot-key action takes precedence over a macro.
    const int number = actionNumber(value);
    const QUuid id = macroId(value);
    if (number == HotKeys::EMPTY && id.isNull())
        return {};
    // A QPointer because the action may be deleted while the connection lives; it then reads null
    // and the lambda does nothing.
    const QPointer<hotkey::Action> action = hotkeyAction(number);
    MacroManager *macros = MacroManager::instance();
    // Logs the id no macro has.
    const bool macroFound = !id.isNull() && macros && macros->macro(id);
    if (!action && !macroFound)
        return {};
    if (action) {
        return connect(m_gamepad, signal, this, [action](bool pressed) {
            if (!action)
                return;
            if (pressed)
                Q_EMIT action->started(false);
            else
                Q_EMIT action->finished(false);
        });
    }
    // Found again at every press: reloading the macros replaces the objects.
    return connect(m_gamepad, signal, this, [id](bool pressed) {
        // Only the press matters: a macro runs once and the button's release is ignored. A macro
        // removed since binding is skipped by contains(), without the log entry macro() would
        // write.
        MacroManager *macros = MacroManager::instance();
        if (pressed && macros && macros->contains(id))
            Q_EMIT macros->macro(id)->executeMacro(id.toString());
    });
}

void GamepadAction::release()
{
    // Once the connections are gone, letting go of a button can no longer reach its action, so a
    // held jog would stay started. Finishing the actions here takes the place of that release.
    for (const QVariant &value : qAsConst(m_map)) {
        if (hotkey::Action *action = hotkeyAction(actionNumber(value)))
            Q_EMIT action->finished(false);
    }
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
    // Leaves an empty list for the next bind(), and makes a second release() find nothing to
    // disconnect.
    m_connections.clear();
}
