/*
 * Gives Qt's property system a typed view of one configuration, with no values of its own. A
 * property read runs its getter, which passes a fixed key to one of three private readers, for
 * decimals, decimals cut to int, and integers, or asks Config where a setting needs decoding. The
 * properties have neither a setter nor a change signal, so a reader that wants the new value after
 * a change must read again.
 */
#pragma once

#include "config.h"
#include "configkeys.h"
#include "controller/tool.h"

#include <QObject>

namespace controller::config {

// Selected settings of a configuration as typed, read-only properties, for
// macros. Every read takes the current text; a missing key throws
// std::runtime_error("key does not exist") like Config::value.
class ConfigProperties : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double maxTravelValueX READ maxTravelValueX)
    Q_PROPERTY(double maxTravelValueY READ maxTravelValueY)
    Q_PROPERTY(double maxTravelValueZ READ maxTravelValueZ)
    Q_PROPERTY(double maxTravelValueA READ maxTravelValueA)
    Q_PROPERTY(double maxTravelValueB READ maxTravelValueB)
    Q_PROPERTY(double maxTravelValueC READ maxTravelValueC)
    Q_PROPERTY(int rotaryAxisBitmap READ rotaryAxisBitmap)
    Q_PROPERTY(double axisTravelResolutionX READ axisTravelResolutionX)
    Q_PROPERTY(double axisTravelResolutionY READ axisTravelResolutionY)
    Q_PROPERTY(double axisTravelResolutionZ READ axisTravelResolutionZ)
    Q_PROPERTY(double axisTravelResolutionA READ axisTravelResolutionA)
    Q_PROPERTY(double axisTravelResolutionB READ axisTravelResolutionB)
    Q_PROPERTY(double axisTravelResolutionC READ axisTravelResolutionC)
    Q_PROPERTY(int axisMaxRateX READ axisMaxRateX)
    Q_PROPERTY(int axisMaxRateY READ axisMaxRateY)
    Q_PROPERTY(int axisMaxRateZ READ axisMaxRateZ)
    Q_PROPERTY(int axisMaxRateA READ axisMaxRateA)
    Q_PROPERTY(int axisMaxRateB READ axisMaxRateB)
    Q_PROPERTY(int axisMaxRateC READ axisMaxRateC)
    Q_PROPERTY(int axisAccelerationX READ axisAccelerationX)
    Q_PROPERTY(int axisAccelerationY READ axisAccelerationY)
    Q_PROPERTY(int axisAccelerationZ READ axisAccelerationZ)
    Q_PROPERTY(int axisAccelerationA READ axisAccelerationA)
    Q_PROPERTY(int axisAccelerationB READ axisAccelerationB)
    Q_PROPERTY(int axisAccelerationC READ axisAccelerationC)
    Q_PROPERTY(double axisBacklashCompensationX READ axisBacklashCompensationX)
    Q_PROPERTY(double axisBacklashCompensationY READ axisBacklashCompensationY)
    Q_PROPERTY(double axisBacklashCompensationZ READ axisBacklashCompensationZ)
    Q_PROPERTY(double axisBacklashCompensationA READ axisBacklashCompensationA)
    Q_PROPERTY(double axisBacklashCompensationB READ axisBacklashCompensationB)
    Q_PROPERTY(double axisBacklashCompensationC READ axisBacklashCompensationC)
    Q_PROPERTY(bool homingEnabled READ homingEnabled)
    Q_PROPERTY(bool homingEnabledPerAxis READ homingEnabledPerAxis)
    Q_PROPERTY(int homingDirectionInvert READ homingDirectionInvert)
    Q_PROPERTY(double junctionDeviation READ junctionDeviation)
    Q_PROPERTY(controller::Tool::ToolType toolMode READ toolMode)
    Q_PROPERTY(bool parkingEnable READ parkingEnable)
    Q_PROPERTY(int parkingAxis READ parkingAxis)
    Q_PROPERTY(int plasmaMode READ plasmaMode)
    Q_PROPERTY(double pulloutIncrement READ pulloutIncrement)
    Q_PROPERTY(double pulloutRate READ pulloutRate)
    Q_PROPERTY(double parkingFastRate READ parkingFastRate)
    Q_PROPERTY(double parkingTarget READ parkingTarget)
    Q_PROPERTY(int holdActionsBitmap READ holdActionsBitmap)
    Q_PROPERTY(int mainControlChannel READ mainControlChannel)
    Q_PROPERTY(int backupControlChannel READ backupControlChannel)

public:
    // Stores the pointer without taking ownership. The configuration must outlive this object,
    // since every getter dereferences it; the parent given here governs only this object's own
    // lifetime.
    ConfigProperties(const Config *config, QObject *parent = nullptr);
    ~ConfigProperties() override;

    // Travels keep their fraction, so "300.500" reads as 300.5. Unlike Config::maxTravel, which
    // takes an axis and gives 0.0 for an invalid one, each getter here is tied to one key.
    double maxTravelValueX() const { return number(ConfigKeys::MAX_TRAVEL_VALUE_X); }
    double maxTravelValueY() const { return number(ConfigKeys::MAX_TRAVEL_VALUE_Y); }
    double maxTravelValueZ() const { return number(ConfigKeys::MAX_TRAVEL_VALUE_Z); }
    double maxTravelValueA() const { return number(ConfigKeys::MAX_TRAVEL_VALUE_A); }
    double maxTravelValueB() const { return number(ConfigKeys::MAX_TRAVEL_VALUE_B); }
    double maxTravelValueC() const { return number(ConfigKeys::MAX_TRAVEL_VALUE_C); }
    // The raw mask, with bit 1 << axis set for a rotary axis. Config::rotaryAxisMaxRate reads the
    // same key, but accepts only a mask with exactly one axis bit.
    int rotaryAxisBitmap() const { return integer(ConfigKeys::ROTARY_AXIS_BITMAP); }
    // Stays a double because a resolution may carry a fraction that matters: cutting "71.100000"
    // to 71 would change every distance computed from it.
    double axisTravelResolutionX() const { return number(ConfigKeys::AXIS_TRAVEL_RESOLUTION_X); }
    double axisTravelResolutionY() const { return number(ConfigKeys::AXIS_TRAVEL_RESOLUTION_Y); }
    double axisTravelResolutionZ() const { return number(ConfigKeys::AXIS_TRAVEL_RESOLUTION_Z); }
    double axisTravelResolutionA() const { return number(ConfigKeys::AXIS_TRAVEL_RESOLUTION_A); }
    double axisTravelResolutionB() const { return number(ConfigKeys::AXIS_TRAVEL_RESOLUTION_B); }
    double axisTravelResolutionC() const { return number(ConfigKeys::AXIS_TRAVEL_RESOLUTION_C); }
    // The setting is stored as a decimal but exposed as an int, so "6000.500" gives 6000. Code
    // that needs the fraction has to use Config::axisMaxRate instead.
    int axisMaxRateX() const { return truncatedNumber(ConfigKeys::AXIS_MAX_RATE_X); }
    int axisMaxRateY() const { return truncatedNumber(ConfigKeys::AXIS_MAX_RATE_Y); }
    int axisMaxRateZ() const { return truncatedNumber(ConfigKeys::AXIS_MAX_RATE_Z); }
    int axisMaxRateA() const { return truncatedNumber(ConfigKeys::AXIS_MAX_RATE_A); }
    int axisMaxRateB() const { return truncatedNumber(ConfigKeys::AXIS_MAX_RATE_B); }
    int axisMaxRateC() const { return truncatedNumber(ConfigKeys::AXIS_MAX_RATE_C); }
    // Cut toward zero like the rates. An acceleration below 1, such as "0.750", reads as 0 here,
    // so a 0 does not prove that the stored setting is zero.
    int axisAccelerationX() const { return truncatedNumber(ConfigKeys::AXIS_ACCELERATION_X); }
    int axisAccelerationY() const { return truncatedNumber(ConfigKeys::AXIS_ACCELERATION_Y); }
    int axisAccelerationZ() const { return truncatedNumber(ConfigKeys::AXIS_ACCELERATION_Z); }
    int axisAccelerationA() const { return truncatedNumber(ConfigKeys::AXIS_ACCELERATION_A); }
    int axisAccelerationB() const { return truncatedNumber(ConfigKeys::AXIS_ACCELERATION_B); }
    int axisAccelerationC() const { return truncatedNumber(ConfigKeys::AXIS_ACCELERATION_C); }
    // Must not go through truncatedNumber: a compensation such as "0.020" would turn into 0.
    double axisBacklashCompensationX() const
    {
        return number(ConfigKeys::AXIS_BACKLASH_COMPENSATION_X);
    }
    double axisBacklashCompensationY() const
    {
        return number(ConfigKeys::AXIS_BACKLASH_COMPENSATION_Y);
    }
    double axisBacklashCompensationZ() const
    {
        return number(ConfigKeys::AXIS_BACKLASH_COMPENSATION_Z);
    }
    double axisBacklashCompensationA() const
    {
        return number(ConfigKeys::AXIS_BACKLASH_COMPENSATION_A);
    }
    double axisBacklashCompensationB() const
    {
        return number(ConfigKeys::AXIS_BACKLASH_COMPENSATION_B);
    }
    double axisBacklashCompensationC() const
    {
        return number(ConfigKeys::AXIS_BACKLASH_COMPENSATION_C);
    }
    // Left to Config, as is the per-axis variant, so that the meaning of the bits in the shared
    // homing setting is decided in one place.
    bool homingEnabled() const { return m_config->homingEnabled(); }
    bool homingEnabledPerAxis() const { return m_config->homingEnabledPerAxis(); }
    // The undecoded mask. ConfigBoundsTracker tests it with 1 << axis, and a set bit puts that
    // axis's travel on the positive side of machine zero.
    int homingDirectionInvert() const { return integer(ConfigKeys::HOMING_DIRECTION_INVERT); }
    double junctionDeviation() const { return number(ConfigKeys::JUNCTION_DEVIATION); }
    // Config turns the stored number into the enum, so macros and the rest of the program see the
    // same tool for the same number.
    Tool::ToolType toolMode() const { return m_config->toolMode(); }
    // Any nonzero number counts as enabled, not just 1.
    bool parkingEnable() const { return integer(ConfigKeys::PARKING_ENABLE) != 0; }
    // The stored number as it stands; it is not checked against the axis range, so check it before
    // using it as an axis.
    int parkingAxis() const { return integer(ConfigKeys::PARKING_AXIS); }
    // The plain mode number, whatever the tool. Config::plasmaThcEnabled combines it with the tool
    // mode.
    int plasmaMode() const { return integer(ConfigKeys::PLASMA_MODE); }
    double pulloutIncrement() const { return number(ConfigKeys::PULLOUT_INCREMENT); }
    // Kept as a double, unlike the axis maximum rates above, so a fraction survives.
    double pulloutRate() const { return number(ConfigKeys::PULLOUT_RATE); }
    double parkingFastRate() const { return number(ConfigKeys::PARKING_FAST_RATE); }
    double parkingTarget() const { return number(ConfigKeys::PARKING_TARGET); }
    // Returned as a whole mask; the caller has to test the single bits.
    int holdActionsBitmap() const { return integer(ConfigKeys::HOLD_ACTIONS_BITMAP); }
    int mainControlChannel() const { return integer(ConfigKeys::MAIN_CONTROL_CHANNEL); }
    int backupControlChannel() const { return integer(ConfigKeys::BACKUP_CONTROL_CHANNEL); }

private:
    // Config logs a warning at each read of a text without a '.', so "500" reads correctly as
    // 500.0 but leaves a log entry every time.
    double number(int key) const { return m_config->value<double>(key); }
    // The number cut toward zero; out of range or not a number gives the
    // nearest int or 0 instead of an undefined conversion.
    int truncatedNumber(int key) const;
    // Only for keys whose text is a plain integer. A decimal text such as "1.000" would log a
    // warning and read as 0, which is why decimal settings exposed as int use truncatedNumber.
    int integer(int key) const { return m_config->value<int>(key); }

    // Pointer to const: nothing in this class can write a setting, so reading a property never
    // leads to a change signal.
    const Config *m_config;
};

} // namespace controller::config
