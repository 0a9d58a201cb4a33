/*
 * Turns the change signals of a QGamepad into uniform pressed and released signals, and lists
 * these by key so that they can be bound to actions. Buttons are forwarded as they are, triggers
 * are compared with full travel, and stick axes pass through axisChanged(), which remembers the
 * side each axis is on. The constructor wires the device, fills the signal table and then creates
 * the action table; the mapping and binding methods hand their work to that table and do nothing
 * without one.
 */
#include "services/gamepad/gamepad.h"

#include "services/gamepad/gamepadaction.h"

#include <QCoreApplication>

#include <iterator>

namespace {

// A stick counts as pushed to one side strictly beyond this.
constexpr double axisThreshold = 0.7;

// One input: its key, its name and the signal that reports it. The name stays untranslated because
// static data is set up before a translator is installed; buildSignalTable() translates it for
// each gamepad.
struct TableRow
{
    Gamepad::Signals key;
    const char *name;
    Gamepad::Signal signal;
};

// The order the settings list the inputs in (reversed there).
const TableRow signalRows[] = {
    { Gamepad::BUTTON_A, QT_TRANSLATE_NOOP("Gamepad", "Button A"), &Gamepad::buttonA },
    { Gamepad::BUTTON_B, QT_TRANSLATE_NOOP("Gamepad", "Button B"), &Gamepad::buttonB },
    { Gamepad::BUTTON_X, QT_TRANSLATE_NOOP("Gamepad", "Button X"), &Gamepad::buttonX },
    { Gamepad::BUTTON_Y, QT_TRANSLATE_NOOP("Gamepad", "Button Y"), &Gamepad::buttonY },
    { Gamepad::BUTTON_R2, QT_TRANSLATE_NOOP("Gamepad", "Button Top Rigth 2"), &Gamepad::buttonR2 },
    { Gamepad::BUTTON_L2, QT_TRANSLATE_NOOP("Gamepad", "Button Top Left 2"), &Gamepad::buttonL2 },
    { Gamepad::BUTTON_R1, QT_TRANSLATE_NOOP("Gamepad", "Button Top Rigth 1"), &Gamepad::buttonR1 },
    { Gamepad::BUTTON_L1, QT_TRANSLATE_NOOP("Gamepad", "Button Top Left 1"), &Gamepad::buttonL1 },
    { Gamepad::BUTTON_SELECT, QT_TRANSLATE_NOOP("Gamepad", "Button Select"),
        &Gamepad::buttonSelect },
    { Gamepad::BUTTON_START, QT_TRANSLATE_NOOP("Gamepad", "Button Start"), &Gamepad::buttonStart },
    { Gamepad::AXIS_LEFT_X_POS, QT_TRANSLATE_NOOP("Gamepad", "Left Axis Rigth"),
        &Gamepad::axisLeftXpos },
    { Gamepad::AXIS_LEFT_X_NEG, QT_TRANSLATE_NOOP("Gamepad", "Left Axis Left"),
        &Gamepad::axisLeftXneg },
    { Gamepad::AXIS_LEFT_Y_POS, QT_TRANSLATE_NOOP("Gamepad", "Left Axis Down"),
        &Gamepad::axisLeftYpos },
    { Gamepad::AXIS_LEFT_Y_NEG, QT_TRANSLATE_NOOP("Gamepad", "Left Axis Up"),
        &Gamepad::axisLeftYneg },
    { Gamepad::AXIS_LEFT, QT_TRANSLATE_NOOP("Gamepad", "Left Axis"), &Gamepad::axisLeft },
    { Gamepad::AXIS_RIGHT_X_POS, QT_TRANSLATE_NOOP("Gamepad", "Right Axis Rigth"),
        &Gamepad::axisRightXpos },
    { Gamepad::AXIS_RIGHT_X_NEG, QT_TRANSLATE_NOOP("Gamepad", "Right Axis Left"),
        &Gamepad::axisRightXneg },
    { Gamepad::AXIS_RIGHT_Y_POS, QT_TRANSLATE_NOOP("Gamepad", "Right Axis Down"),
        &Gamepad::axisRightYpos },
    { Gamepad::AXIS_RIGHT_Y_NEG, QT_TRANSLATE_NOOP("Gamepad", "Right Axis Up"),
        &Gamepad::axisRightYneg },
    { Gamepad::AXIS_RIGHT, QT_TRANSLATE_NOOP("Gamepad", "Right Axis"), &Gamepad::axisRight },
    { Gamepad::BUTTON_RIGHT, QT_TRANSLATE_NOOP("Gamepad", "Button Right"), &Gamepad::buttonRight },
    { Gamepad::BUTTON_LEFT, QT_TRANSLATE_NOOP("Gamepad", "Button Left"), &Gamepad::buttonLeft },
    { Gamepad::BUTTON_DOWN, QT_TRANSLATE_NOOP("Gamepad", "Button Down"), &Gamepad::buttonDown },
    { Gamepad::BUTTON_UP, QT_TRANSLATE_NOOP("Gamepad", "Button Up"), &Gamepad::buttonUp },
};

} // namespace

Gamepad::Gamepad(const QString &name, int deviceId, QObject *parent)
    : QObject(parent)
    , m_device(deviceId)
{
    // Registered by name so that the enum can travel through queued connections and be found by
    // that name at run time.
    qRegisterMetaType<Gamepad::Signals>("Gamepad::Signals");
    setName(name);
    connectDevice();
    // Needed before the first bind: GamepadAction::bind() looks up each mapped key in this table
    // and skips a key it does not find.
    buildSignalTable();
    setActions(new GamepadAction(this));
}

Gamepad::~Gamepad() = default;

int Gamepad::deviceId() const { return m_device.deviceId(); }

void Gamepad::connectDevice()
{
    // The stick clicks L3 and R3 come out as axisLeft and axisRight. Those two report a press of
    // the stick itself, not a deflection, and so need no latch.
    const std::pair<void (QGamepad::*)(bool), Signal> buttons[] = {
        { &QGamepad::buttonAChanged, &Gamepad::buttonA },
        { &QGamepad::buttonBChanged, &Gamepad::buttonB },
        { &QGamepad::buttonXChanged, &Gamepad::buttonX },
        { &QGamepad::buttonYChanged, &Gamepad::buttonY },
        { &QGamepad::buttonL1Changed, &Gamepad::buttonL1 },
        { &QGamepad::buttonR1Changed, &Gamepad::buttonR1 },
        { &QGamepad::buttonSelectChanged, &Gamepad::buttonSelect },
        { &QGamepad::buttonStartChanged, &Gamepad::buttonStart },
        { &QGamepad::buttonUpChanged, &Gamepad::buttonUp },
        { &QGamepad::buttonDownChanged, &Gamepad::buttonDown },
        { &QGamepad::buttonLeftChanged, &Gamepad::buttonLeft },
        { &QGamepad::buttonRightChanged, &Gamepad::buttonRight },
        { &QGamepad::buttonL3Changed, &Gamepad::axisLeft },
        { &QGamepad::buttonR3Changed, &Gamepad::axisRight },
    };
    // Connects signal to signal, so the pressed flag passes through unchanged.
    for (const auto &[changed, signal] : buttons)
        connect(&m_device, changed, this, signal);

    // A trigger counts as pressed only when pulled all the way.
    const std::pair<void (QGamepad::*)(double), Signal> triggers[] = {
        { &QGamepad::buttonL2Changed, &Gamepad::buttonL2 },
        { &QGamepad::buttonR2Changed, &Gamepad::buttonR2 },
    };
    // The lambda copies the member pointer under its own name because C++17 does not let a lambda
    // capture a structured binding directly.
    for (const auto &[changed, signal] : triggers) {
        // Emits at every change of the trigger: pulling through 0.4, 0.9 and 1.0 gives false,
        // false, true. A receiver must accept a release that follows no press.
        connect(&m_device, changed, this,
            [this, signal = signal](double value) { (this->*signal)(value == 1.0); });
    }

    // Each axis has its own latch, so a diagonal push can hold one X and one Y direction at the
    // same time.
    connect(&m_device, &QGamepad::axisLeftXChanged, this, [this](double value) {
        axisChanged(value, m_leftX, &Gamepad::axisLeftXneg, &Gamepad::axisLeftXpos);
    });
    // Positive Y is the stick pulled down, as the names in signalRows say, so the negative signal
    // means up.
    connect(&m_device, &QGamepad::axisLeftYChanged, this, [this](double value) {
        axisChanged(value, m_leftY, &Gamepad::axisLeftYneg, &Gamepad::axisLeftYpos);
    });
    connect(&m_device, &QGamepad::axisRightXChanged, this, [this](double value) {
        axisChanged(value, m_rightX, &Gamepad::axisRightXneg, &Gamepad::axisRightXpos);
    });
    connect(&m_device, &QGamepad::axisRightYChanged, this, [this](double value) {
        axisChanged(value, m_rightY, &Gamepad::axisRightYneg, &Gamepad::axisRightYpos);
    });
}

// Reduces an axis position to presses and releases of two opposite directions, with the latch
// holding the side last reported. For the values 0.8, 0.9, -0.8, 0.1 it emits positive true, then
// nothing, then positive false and negative true, then false for both. The latch belongs to the
// caller and must be the one of the same axis.
void Gamepad::axisChanged(double value, Latch &latch, Signal negative, Signal positive)
{
    Latch side = Latch::None;
    if (value < -axisThreshold)
        side = Latch::Negative;
    else if (value > axisThreshold)
        side = Latch::Positive;
    if (side == Latch::None) {
        // Near the centre (or no number at all): both directions let go.
        latch = Latch::None;
        // Sent at every notice inside the threshold, even when neither side was latched, so small
        // movements near the centre repeat the releases.
        Q_EMIT(this->*negative)(false);
        Q_EMIT(this->*positive)(false);
        return;
    }
    // Still on the side already reported: a second press would start the bound action again while
    // the stick is held.
    if (side == latch)
        return;
    // Flung to the other side between two notices: the old direction ends
    // before the new one starts, or the machine would go on the wrong way.
    if (latch != Latch::None)
        Q_EMIT(this->*(latch == Latch::Negative ? negative : positive))(false);
    latch = side;
    Q_EMIT(this->*(side == Latch::Negative ? negative : positive))(true);
}

void Gamepad::buildSignalTable()
{
    m_signals.reserve(std::size(signalRows));
    for (const TableRow &row : signalRows) {
        // The context must equal the one in the QT_TRANSLATE_NOOP marks; otherwise the lookup
        // finds nothing and the English name is shown.
        m_signals.push_back(
            { row.key, QCoreApplication::translate("Gamepad", row.name), row.signal });
    }
}

const Gamepad::SignalEntry *Gamepad::findSignal(int key) const
{
    // A linear search is enough for a table this short. The returned pointer stays valid for the
    // gamepad's life, because the table is filled in the constructor and not changed afterwards.
    for (const SignalEntry &entry : m_signals) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

// The cast is unchecked, so setActions() must be given nothing but a GamepadAction; the
// constructor does this. A null table stays null, which the callers below test for.
GamepadAction *Gamepad::action() const { return static_cast<GamepadAction *>(actions()); }

void Gamepad::bindActions()
{
    if (GamepadAction *table = action())
        table->bind();
}

void Gamepad::releaseActions()
{
    if (GamepadAction *table = action())
        table->release();
}

void Gamepad::setMapping(int key, const QVariant &value)
{
    // Changes the stored map only. Connections already made keep their old target until the
    // actions are released and bound again.
    if (GamepadAction *table = action())
        table->setMapping(key, value);
}

Gamepad::ButtonMap Gamepad::mapping() const
{
    // Returns a copy, so the caller can keep or save it while the live map changes.
    const GamepadAction *table = action();
    return table ? table->mapping() : ButtonMap();
}
