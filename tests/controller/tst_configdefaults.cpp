/*
 * Checks the station's default settings against literal counts and texts for boards with different
 * capabilities. A CncInfo describes the board; zeroValues() gives a zero text for every key,
 * defaultValues() a full set with the defaults in place, and resetValues() just the keys a reset
 * writes. DefaultsWriter fills a map directly in either mode, and the Config constructor and
 * factories are compared with the same functions. Key counts are exact, so adding a key or a
 * default means updating them here.
 */
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/config/defaultswriter.h"

#include <QtTest>

#include <memory>

using controller::CncInfo;
using namespace controller::config;
using Values = QMap<int, QString>;

namespace {

// A board that reports every capability the defaults depend on.
void reportEverything(CncInfo &info)
{
    info.setAxesCount(6);
    info.setAutosquaringMask(QStringLiteral("XY"));
    info.setEncodersCount(2);
    info.setPlasmaThc(true);
    info.setEthernet(true);
    info.setAdcChannelsCount(2);
}

// Keys for which the station has no default of its own.
QList<int> neverWritten()
{
    // 22 keys in all, these nine and 300 to 312. A full set shows them with their zero text, a
    // reset leaves them out.
    QList<int> keys { 38, 49, 317, 345, 346, 347, 348, 457, 461 };
    for (int key = 300; key <= 312; ++key)
        keys.append(key);
    return keys;
}

} // namespace

class TestConfigDefaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void zeroValuesCoverEveryKey();
    void defaultsForAClearedBoard();
    void resetWithEveryCapability();
    void withoutAutosquaringMaskNoSecondPullOff();
    void textsFollowTheKeyTypes_data();
    void textsFollowTheKeyTypes();
    void configurationsFromTheDefaults();
};

void TestConfigDefaults::zeroValuesCoverEveryKey()
{
    const Values zeros = zeroValues();
    QCOMPARE(zeros.size(), keyTypeTableSize);
    // The zero text follows the key's type, 0.0 for a decimal and 0 for an integer.
    QCOMPARE(zeros.value(ConfigKeys::STEP_PULSE_TIME), QStringLiteral("0.0"));
    QCOMPARE(zeros.value(ConfigKeys::STEPPER_IDLE_LOCK_TIME), QStringLiteral("0"));
}

void TestConfigDefaults::defaultsForAClearedBoard()
{
    const CncInfo info;
    const Values values = defaultValues(info);

    // Every key is present even on a cleared board: what the board can't do keeps its zero text
    // instead of being left out.
    QCOMPARE(values.size(), 280);
    QCOMPARE(values.value(ConfigKeys::AXIS_MAX_RATE_Z), QStringLiteral("2500.000000"));
    QCOMPARE(values.value(ConfigKeys::AXIS_TRAVEL_RESOLUTION_X), QStringLiteral("71.100000"));
    QCOMPARE(values.value(ConfigKeys::AXIS_TRAVEL_RESOLUTION_Z), QStringLiteral("800.000000"));
    QCOMPARE(values.value(ConfigKeys::JUNCTION_DEVIATION), QStringLiteral("0.010000"));
    QCOMPARE(values.value(ConfigKeys::ROTARY_AXIS_BITMAP), QStringLiteral("8"));
    QCOMPARE(values.value(ConfigKeys::MAIN_CONTROL_CHANNEL), QStringLiteral("0"));
    QCOMPARE(values.value(ConfigKeys::CONTROL_SIGNALS_INVERT), QStringLiteral("15"));
    // Three axes: the A axis and every capability keep their zero texts.
    QCOMPARE(values.value(ConfigKeys::MAX_TRAVEL_VALUE_A), QStringLiteral("0.0"));
    QCOMPARE(values.value(ConfigKeys::AUTOSQUARING), QStringLiteral("0"));
    QCOMPARE(values.value(ConfigKeys::ENCODER_0_RESOLUTION), QStringLiteral("0.0"));
    QCOMPARE(values.value(ConfigKeys::PLASMA_ARC_DELAY), QStringLiteral("0.0"));
    QCOMPARE(values.value(ConfigKeys::BACKUP_CONTROL_CHANNEL), QStringLiteral("0"));
    QCOMPARE(values.value(ConfigKeys::FEED_RATE_DELAY), QStringLiteral("0.0"));

    const Values zeros = zeroValues();
    for (const int key : neverWritten())
        QCOMPARE(values.value(key), zeros.value(key));
}

void TestConfigDefaults::resetWithEveryCapability()
{
    CncInfo info;
    reportEverything(info);
    const Values values = resetValues(info);

    // 128 general and axis keys, AUTOSQUARING with X2 and Y2, 15 keys for each of two encoders and
    // 32 for the other capabilities: 128 + 3 + 30 + 32 = 193.
    QCOMPARE(values.size(), 193);
    // A reset never moves the board off the channel it is controlled through.
    QVERIFY(!values.contains(ConfigKeys::MAIN_CONTROL_CHANNEL));
    for (const int key : neverWritten())
        QVERIFY2(!values.contains(key), qPrintable(QString::number(key)));

    QCOMPARE(values.value(ConfigKeys::MAX_TRAVEL_VALUE_C), QStringLiteral("360.000000"));
    QCOMPARE(values.value(ConfigKeys::AXIS_MAX_RATE_B), QStringLiteral("5760.000000"));
    QCOMPARE(values.value(ConfigKeys::AXIS_ACCELERATION_Z), QStringLiteral("300.000000"));
    QCOMPARE(
        values.value(ConfigKeys::HOMING_SWITCH_PULL_OFF_DISTANCE_C1), QStringLiteral("3.000000"));

    // The mask decides whether the key is written at all; its default stays 0.
    QCOMPARE(values.value(ConfigKeys::AUTOSQUARING), QStringLiteral("0"));
    QCOMPARE(
        values.value(ConfigKeys::HOMING_SWITCH_PULL_OFF_DISTANCE_X2), QStringLiteral("2.000000"));
    QCOMPARE(
        values.value(ConfigKeys::HOMING_SWITCH_PULL_OFF_DISTANCE_Y2), QStringLiteral("2.000000"));
    for (int key = ConfigKeys::HOMING_SWITCH_PULL_OFF_DISTANCE_Z2;
         key <= ConfigKeys::HOMING_SWITCH_PULL_OFF_DISTANCE_C2; ++key)
        QVERIFY(!values.contains(key));

    // Encoder settings lie in blocks of ten, with encoder n at base + n. With two encoders, base
    // and base + 1 are written and base + 2 is not.
    for (int base = ConfigKeys::ENCODER_0_FUNCTION; base <= ConfigKeys::ENCODER_0_JOG_RATE;
         base += 10) {
        if (!keyName(base))
            continue;
        QVERIFY(values.contains(base));
        QVERIFY(values.contains(base + 1));
        QVERIFY(!values.contains(base + 2));
    }
    QCOMPARE(values.value(ConfigKeys::ENCODER_1_RESOLUTION), QStringLiteral("0.005000"));

    QCOMPARE(values.value(ConfigKeys::THC_OFF_MIN_RATE), QStringLiteral("-1"));
    QCOMPARE(values.value(ConfigKeys::PLASMA_HEIGHT_PER_VOLT), QStringLiteral("0.100000"));
    // 32799 is 0x801F: the 15 of a cleared board plus bits 4 and 15.
    QCOMPARE(values.value(ConfigKeys::CONTROL_SIGNALS_INVERT), QStringLiteral("32799"));
    QCOMPARE(values.value(ConfigKeys::BACKUP_CONTROL_CHANNEL), QStringLiteral("1"));
    QCOMPARE(values.value(ConfigKeys::FEED_RATE_THRESHOLD), QStringLiteral("0.200000"));
}

void TestConfigDefaults::withoutAutosquaringMaskNoSecondPullOff()
{
    CncInfo info;
    reportEverything(info);
    // Filling the info first shows that clear() drops the mask, the encoders and the other
    // capabilities. The axis count is then set again, as the expected 6 x 10 needs it.
    info.clear();
    info.setAxesCount(6);
    const Values values = resetValues(info);
    QVERIFY(!values.contains(ConfigKeys::AUTOSQUARING));
    for (int key = ConfigKeys::HOMING_SWITCH_PULL_OFF_DISTANCE_X2;
         key <= ConfigKeys::HOMING_SWITCH_PULL_OFF_DISTANCE_C2; ++key)
        QVERIFY(!values.contains(key));
    // Only the general and axis defaults: 68 and 6 x 10.
    QCOMPARE(values.size(), 128);
}

void TestConfigDefaults::textsFollowTheKeyTypes_data()
{
    QTest::addColumn<bool>("resetMode");
    QTest::newRow("full") << false;
    QTest::newRow("reset") << true;
}

void TestConfigDefaults::textsFollowTheKeyTypes()
{
    QFETCH(bool, resetMode);
    CncInfo info;
    reportEverything(info);
    info.setAutosquaringMask(QStringLiteral("XYZABC"));
    info.setEncodersCount(6);
    Values values = resetMode ? Values() : zeroValues();
    // A reset starts from an empty map, so its size is the number of keys written. Against the 193
    // above, four more axis letters and four more encoders add 4 + 4 x 15 = 64, giving 257. The 23
    // keys missing from 280 are the 22 of neverWritten() and MAIN_CONTROL_CHANNEL.
    DefaultsWriter(&info, &values).write(resetMode);

    // Decimals are written with a point, integers without; every key is known.
    QCOMPARE(values.size(), resetMode ? 257 : 280);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QVERIFY2(keyName(it.key()), qPrintable(QString::number(it.key())));
        const bool decimal = keyType(it.key()) == ValueType::Decimal;
        QVERIFY2(it.value().contains(QLatin1Char('.')) == decimal,
            qPrintable(QStringLiteral("$%1=%2").arg(it.key()).arg(it.value())));
    }
}

void TestConfigDefaults::configurationsFromTheDefaults()
{
    CncInfo info;
    // Declared before fromInfo, so it is destroyed after it. In the other order owner would delete
    // a child that lives on the stack.
    QObject owner;

    const Config fromInfo(info, &owner);
    QCOMPARE(fromInfo.values(), defaultValues(info));
    QVERIFY(!fromInfo.isFromController());
    QCOMPARE(fromInfo.parent(), &owner);

    // No parent is passed, so the caller owns the result; the reset configuration below belongs to
    // owner instead.
    const std::unique_ptr<Config> defaults(Config::createWithDefaults(info));
    QCOMPARE(defaults->values(), defaultValues(info));

    reportEverything(info);
    Config *reset = Config::createResetDefaults(info, &owner);
    QCOMPARE(reset->parent(), &owner);
    QVERIFY(!reset->isFromController());
    QCOMPARE(reset->values(), resetValues(info));
    QCOMPARE(reset->toStringList().first(), QStringLiteral("$0=10.000000"));
}

QTEST_GUILESS_MAIN(TestConfigDefaults)
#include "tst_configdefaults.moc"
