/*
 * Builds the text values that a board's settings start from or return to. The static tables hold
 * groups of one value and a run of keys, and write passes each table through a setter that can
 * drop keys for axes or encoders the board lacks. Tables for optional hardware are used only when
 * CncInfo reports it. Later writes replace earlier ones, so the order inside a table and between
 * the steps of write decides the result. defaultValues runs write over a map of zero texts,
 * resetValues over an empty map.
 */
#include "defaultswriter.h"

#include "config.h"
#include "configkeys.h"
#include "controller/cncinfo.h"
#include "setters.h"

namespace controller::config {

namespace {

using K = ConfigKeys;

// The literal's type matters in these tables: 1 is stored as an int and 1.0 as a double in
// ValueGroup's variant, and settingText gets the value in that type. A group without a third
// number covers a single key. The list is built on the first call, and the same object is returned
// afterwards.
const QList<ValueGroup> &generalGroups()
{
    // SPINDLE_PPR and HOMING_SIXTH_PASS have no station default.
    static const QList<ValueGroup> groups {
        { 10.0, K::STEP_PULSE_TIME },
        { 1, K::STEPPER_IDLE_LOCK_TIME },
        { 0, K::STEP_INVERT_MASK },
        { 0, K::STEP_DIRECTION_INVERT },
        { 7, K::INVERT_STEPPER_ENABLE },
        { 63, K::INVERT_LIMIT_PINS },
        { 1, K::INVERT_PROBE_PIN },
        { 511, K::STATUS_REPORT_MASK },
        { 0.01, K::JUNCTION_DEVIATION },
        { 0.002, K::ARC_TOLERANCE },
        { 0, K::REPORT_INCHES },
        { 15, K::CONTROL_SIGNALS_INVERT },
        { 0, K::COOLANT_INVERT_MASK },
        { 0, K::SPINDLE_INVERT_MASK },
        { 0, K::CONTROL_SIGNALS_PULLUP_DISABLE },
        { 0, K::PULLUP_DISABLE_LIMIT_PINS },
        { 0, K::PROBE_PINS_OVERRIDE },
        { 0, K::SOFT_LIMITS_ENABLE },
        { 1, K::HARD_LIMITS_ENABLE },
        { 13, K::HOMING_ENABLE },
        { 3, K::HOMING_DIRECTION_INVERT },
        { 50.0, K::HOMING_FEED_RATE },
        { 2000.0, K::HOMING_SEEK_RATE },
        { 250, K::HOMING_DEBOUNCE_DELAY },
        { 2.5, K::HOMING_PULLOFF },
        { 0.1, K::G73_RETRACT },
        { 0.0, K::PULSE_DELAY_MICROSECONDS },
        { 24000, K::MAXIMUM_SPINDLE_SPEED },
        { 0, K::MINIMUM_SPINDLE_SPEED },
        { 0, K::TOOL_MODE },
        { 10000.0, K::PWM_FREQUENCY },
        { 0.0, K::PWM_OFF_VALUE },
        { 0.0, K::PWM_MIN_VALUE },
        { 100.0, K::PWM_MAX_VALUE },
        { 7, K::DISABLE_STEPPERS_CHECKED },
        { 1, K::ENABLE_LEGACY_RTCOMMANDS },
        { 1, K::LIMIT_JOG_COMMANDS },
        { 0, K::PARKING_ENABLE },
        { 2, K::PARKING_AXIS },
        { 1, K::HOMING_PASSES },
        { 4, K::HOMING_FIRST_PASS },
        { 1, K::HOMING_SECOND_PASS },
        { 2, K::HOMING_THIRD_PASS },
        { 0, K::HOMING_FOURTH_PASS },
        { 0, K::HOMING_FIFTH_PASS },
        { 5.0, K::PULLOUT_INCREMENT },
        { 100.0, K::PULLOUT_RATE },
        { 0.0, K::PARKING_TARGET },
        { 500.0, K::PARKING_FAST_RATE },
        { 0, K::RESTORE_OVERRIDES },
        { 0, K::IGNORE_DOOR_WHEN_IDLE },
        { 0, K::SLEEP_ENABLE },
        { 2, K::HOLD_ACTIONS_BITMAP },
        { 0, K::FORCE_INIT_ALARM },
        { 0, K::PROBING_FEED_OVERRIDE },
        { 4, K::TOOL_CHANGE_MODE },
        { 30.0, K::TOOL_CHANGE_PROBING_DISTANCE },
        { 25.0, K::TOOL_CHANGE_FEED_RATE },
        { 200.0, K::TOOL_CHANGE_SEEK_RATE },
        { 0, K::IOPORT_INVERT_IN },
        { 0, K::IOPORT_INVERT_OUT },
        { 0, K::IOPORT_INPUTS_OVERRIDE },
        { 0, K::IOPORT_OUTPUTS_OVERRIDE },
        { 8, K::ROTARY_AXIS_BITMAP },
        { 1.0, K::SPINDLE_DELAY },
        { 0, K::UART_DEVICE_TYPE },
        { 0, K::IGNORE_ROTARY_AXIS },
        { 0, K::SPINDLE_AND_LASER_CONTROL },
    };
    return groups;
}

// Groups that cover all six axes come first; the narrower ones after them
// overwrite the axes whose defaults differ.
const QList<ValueGroup> &axisGroups()
{
    // The third number counts consecutive keys from the named one, so 5760.0 starts at
    // AXIS_MAX_RATE_A and fills three rates. For the travel resolution all six keys first get 71.1
    // and then Z alone gets 800.0; swapping these two rows would leave Z at 71.1.
    static const QList<ValueGroup> groups {
        { 71.1, K::AXIS_TRAVEL_RESOLUTION_X, 6 },
        { 800.0, K::AXIS_TRAVEL_RESOLUTION_Z, 1 },
        { 12000.0, K::AXIS_MAX_RATE_X, 2 },
        { 2500.0, K::AXIS_MAX_RATE_Z, 1 },
        { 5760.0, K::AXIS_MAX_RATE_A, 3 },
        { 400.0, K::AXIS_ACCELERATION_X, 6 },
        { 300.0, K::AXIS_ACCELERATION_Z, 1 },
        { 1015.0, K::MAX_TRAVEL_VALUE_X, 1 },
        { 1220.0, K::MAX_TRAVEL_VALUE_Y, 1 },
        { 90.0, K::MAX_TRAVEL_VALUE_Z, 1 },
        { 360.0, K::MAX_TRAVEL_VALUE_A, 3 },
        { 0.0, K::AXIS_BACKLASH_COMPENSATION_X, 6 },
        { 1000.0, K::HOMING_SEARCH_SEEK_RATE_X, 2 },
        { 500.0, K::HOMING_SEARCH_SEEK_RATE_Z, 1 },
        { 1440.0, K::HOMING_SEARCH_SEEK_RATE_A, 3 },
        { 50.0, K::HOMING_LOCATE_FEED_RATE_X, 2 },
        { 25.0, K::HOMING_LOCATE_FEED_RATE_Z, 1 },
        { 45.0, K::HOMING_LOCATE_FEED_RATE_A, 3 },
        { 2.0, K::HOMING_SWITCH_PULL_OFF_DISTANCE_X1, 3 },
        { 3.0, K::HOMING_SWITCH_PULL_OFF_DISTANCE_A1, 3 },
        { 0.0, K::HOMING_LIMIT_SWITCH_COORD_X, 6 },
        { 0, K::HOMING_SEARCH_TYPE_X, 6 },
    };
    return groups;
}

// These keys go through AutosquaringSetter, which also asks whether the axis is autosquared, so
// they cannot sit in axisGroups, whose setter accepts each axis below the count. The distances
// equal those of the X1 and A1 groups there.
const QList<ValueGroup> &secondPullOffGroups()
{
    static const QList<ValueGroup> groups {
        { 2.0, K::HOMING_SWITCH_PULL_OFF_DISTANCE_X2, 3 },
        { 3.0, K::HOMING_SWITCH_PULL_OFF_DISTANCE_A2, 3 },
    };
    return groups;
}

// One group per setting, for encoders 0 to 5.
const QList<ValueGroup> &encoderGroups()
{
    // Each run steps through the encoders, not through one encoder's settings: ENCODER_0_GAIN_P
    // plus 2 has to be the same setting of encoder 2. EncoderSetter takes the number from the
    // key's name, so keys and names must agree.
    static const QList<ValueGroup> groups {
        { 0, K::ENCODER_0_FUNCTION, 6 },
        { 0, K::ENCODER_0_ASSIGNED_AXIS, 6 },
        { 0, K::ENCODER_0_POSITION_CTRL_MODE, 6 },
        { 0.005, K::ENCODER_0_RESOLUTION, 6 },
        { 1.0, K::ENCODER_0_GAIN_P, 6 },
        { 0.0, K::ENCODER_0_GAIN_I, 6 },
        { 0.0, K::ENCODER_0_GAIN_D, 6 },
        { 0.0, K::ENCODER_0_FEED_MIN, 6 },
        { 0.1, K::ENCODER_0_ERROR_MIN, 6 },
        { 12000.0, K::ENCODER_0_FEED_MAX, 6 },
        { 0.5, K::ENCODER_0_ERROR_MAX, 6 },
        { 0, K::ENCODER_0_COUNT_DIRECTION, 6 },
        { 100, K::ENCODER_0_PULSES_PER_REVOLUTION, 6 },
        { 0.0, K::ENCODER_0_JOG_STEP, 6 },
        { 500, K::ENCODER_0_JOG_RATE, 6 },
    };
    return groups;
}

const QList<ValueGroup> &plasmaGroups()
{
    // These keys are not filtered one by one; write uses the whole table or none of it, depending
    // on hasPlasmaThc.
    static const QList<ValueGroup> groups {
        { 0, K::PLASMA_MODE },
        { 3.0, K::PLASMA_ARC_DELAY },
        { 1.0, K::PLASMA_THC_THRESHOLD },
        { 1.0, K::PLASMA_P_GAIN },
        { 0.0, K::PLASMA_I_GAIN },
        { 0.0, K::PLASMA_D_GAIN },
        { 50, K::THC_RATE },
        { 3.0, K::PLASMA_ARC_FAIL_TIMEOUT },
        { 3.0, K::PLASMA_ARC_RETRY_DELAY },
        { -1, K::THC_OFF_MIN_RATE },
        { 3, K::PLASMA_MAX_RETRIES },
        { 5, K::THC_DISABLE_OUTPUT },
        { 0.1, K::PLASMA_HEIGHT_PER_VOLT },
        { -10, K::THC_OFF_MIN_HEIGHT },
        { 100, K::THC_OFF_MAX_HEIGHT },
        { 0, K::PLASMA_ARC_VOLTAGE_PORT },
        { 0, K::PLASMA_PORT_ARC_OK },
        { 0, K::PLASMA_PORT_CUTTER_DOWN },
        { 0, K::PLASMA_PORT_CUTTER_UP },
    };
    return groups;
}

const QList<ValueGroup> &analogGroups()
{
    static const QList<ValueGroup> groups {
        { 0, K::MAX_ANALOG_VOLTAGE },
        { 0, K::FEED_RATE_MODE },
        { 1.0, K::FEED_RATE_DELAY },
        { 0.2, K::FEED_RATE_THRESHOLD },
        { 1.0, K::FEED_RATE_GAIN_P },
        { 0.0, K::FEED_RATE_GAIN_I },
        { 0.0, K::FEED_RATE_GAIN_D },
        { 1.0, K::FEED_RATE_POLL_PERIOD },
        { 10, K::FEED_RATE_PERCENT_PER_VOLT },
        { 1.0, K::FEED_RATE_IDLE_VOLTAGE },
        { 5.0, K::FEED_RATE_STOP_VOLTAGE },
        { 0, K::FEED_RATE_FEEDBACK_VOLTAGE_PORT },
    };
    return groups;
}

} // namespace

void DefaultsWriter::write(bool resetMode) const
{
    Setter plain(m_target);
    setGroups(plain, generalGroups());

    // In a reset the key is not left at zero but missing from the map, because resetValues starts
    // with an empty one.
    if (!resetMode)
        m_target->insert(K::MAIN_CONTROL_CHANNEL, settingText(0));

    // With an axes count of 3, a six-key group writes the keys whose axis index is 0 to 2 and
    // skips the rest without an error.
    AxisSetter axes(m_target, m_info->axesCount());
    setGroups(axes, axisGroups());

    if (m_info->hasAutosquaringMask()) {
        m_target->insert(K::AUTOSQUARING, settingText(0));
        AutosquaringSetter autosquared(m_target, m_info->axesCount(), m_info);
        setGroups(autosquared, secondPullOffGroups());
    }

    // A board with two encoders gets the keys of encoders 0 and 1 from each group; those of the
    // other four are skipped.
    if (m_info->encodersCount() > 0) {
        EncoderSetter encoders(m_target, m_info->encodersCount());
        setGroups(encoders, encoderGroups());
    }

    if (m_info->hasPlasmaThc())
        setGroups(plain, plasmaGroups());

    if (m_info->hasEthernet()) {
        // Has to follow generalGroups, which wrote 15 to the same key; run earlier, this value
        // would be lost.
        m_target->insert(K::CONTROL_SIGNALS_INVERT, settingText(32799));
        m_target->insert(K::BACKUP_CONTROL_CHANNEL, settingText(1));
    }

    if (m_info->adcChannelsCount() > 0)
        setGroups(plain, analogGroups());
}

QMap<int, QString> zeroValues()
{
    QMap<int, QString> values;
    for (const KeyTypeRow &row : keyTypeTable) {
        values.insert(
            row.key, row.type == ValueType::Decimal ? QStringLiteral("0.0") : QStringLiteral("0"));
    }
    return values;
}

QMap<int, QString> defaultValues(const CncInfo &info)
{
    // The zeros go in first so that keys which write leaves alone still have a text: SPINDLE_PPR,
    // or PLASMA_MODE on a board without torch-height control.
    QMap<int, QString> values = zeroValues();
    DefaultsWriter(&info, &values).write(false);
    return values;
}

QMap<int, QString> resetValues(const CncInfo &info)
{
    // Starting empty keeps keys without a default, and those of absent hardware, out of the reset
    // instead of setting them to zero.
    QMap<int, QString> values;
    DefaultsWriter(&info, &values).write(true);
    return values;
}

} // namespace controller::config
