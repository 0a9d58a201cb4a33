/*
 * Checks that the settings ConfigProperties offers as Qt properties carry the value of their own
 * key. propertyRows() is the one table behind two tests: one reads each listed property by name
 * from a Config holding all the texts, the other fails when a declared property has no row.
 * Further tests pin how a text becomes a number, flag or enum, that a read follows later changes
 * of the Config, and that a missing key throws.
 */
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/config/configproperties.h"
#include "support/messagelog.h"

#include <QMetaProperty>
#include <QSet>
#include <QtTest>

#include <stdexcept>

using controller::Tool;
using controller::config::Config;
using controller::config::ConfigProperties;

namespace {

using K = controller::config::ConfigKeys;

struct PropertyRow
{
    QByteArray property;
    int key;
    QString text;
    QVariant value;
};

// Every property with the key it reads. Each key holds a text of its own, so
// a property that reads a neighbour's key reads a different value.
QList<PropertyRow> propertyRows()
{
    QList<PropertyRow> rows;
    const auto number = [&rows](const QByteArray &name, int key) {
        rows.append({ name, key, QStringLiteral("%1.25").arg(key), QVariant(key + 0.25) });
    };
    // .75 tells a cut toward zero from rounding.
    const auto truncated = [&rows](const QByteArray &name, int key) {
        // Key 110 gives "110.75" and expects 110, where rounding would give 111.
        rows.append({ name, key, QStringLiteral("%1.75").arg(key), QVariant(key) });
    };
    // The text has no point, since an integer property turns "3.000" into 0 and warns.
    const auto integer = [&rows](const QByteArray &name, int key) {
        rows.append({ name, key, QString::number(key), QVariant(key) });
    };
    // Needs the six keys of a family to follow one another in the order X, Y, Z, A, B, C. With
    // keyOfX 120, axis 5 adds axisAccelerationC with key 125.
    const auto perAxis = [](const auto &add, const char *family, int keyOfX) {
        const char letters[] = "XYZABC";
        for (int axis = 0; axis < 6; ++axis)
            add(QByteArray(family) + letters[axis], keyOfX + axis);
    };

    perAxis(number, "maxTravelValue", K::MAX_TRAVEL_VALUE_X);
    integer("rotaryAxisBitmap", K::ROTARY_AXIS_BITMAP);
    perAxis(number, "axisTravelResolution", K::AXIS_TRAVEL_RESOLUTION_X);
    perAxis(truncated, "axisMaxRate", K::AXIS_MAX_RATE_X);
    perAxis(truncated, "axisAcceleration", K::AXIS_ACCELERATION_X);
    perAxis(number, "axisBacklashCompensation", K::AXIS_BACKLASH_COMPENSATION_X);
    // Bit 0 of $22 only: homing on, not per axis.
    rows.append({ "homingEnabled", K::HOMING_ENABLE, "1", QVariant(true) });
    // Shares its key with the row above, so both need the same text: the test puts all rows into
    // one map, where a second text would replace the first. Bit 1 is clear in "1", hence false.
    rows.append({ "homingEnabledPerAxis", K::HOMING_ENABLE, "1", QVariant(false) });
    integer("homingDirectionInvert", K::HOMING_DIRECTION_INVERT);
    number("junctionDeviation", K::JUNCTION_DEVIATION);
    rows.append({ "toolMode", K::TOOL_MODE, "3", QVariant::fromValue(Tool::TangentialBlade) });
    // 2 instead of 1 shows that the flag is true for more than the value 1.
    rows.append({ "parkingEnable", K::PARKING_ENABLE, "2", QVariant(true) });
    integer("parkingAxis", K::PARKING_AXIS);
    integer("plasmaMode", K::PLASMA_MODE);
    number("pulloutIncrement", K::PULLOUT_INCREMENT);
    number("pulloutRate", K::PULLOUT_RATE);
    number("parkingFastRate", K::PARKING_FAST_RATE);
    number("parkingTarget", K::PARKING_TARGET);
    integer("holdActionsBitmap", K::HOLD_ACTIONS_BITMAP);
    integer("mainControlChannel", K::MAIN_CONTROL_CHANNEL);
    integer("backupControlChannel", K::BACKUP_CONTROL_CHANNEL);
    return rows;
}

} // namespace

class TestConfigProperties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyPropertyReadsItsOwnKey_data();
    void everyPropertyReadsItsOwnKey();
    void noPropertyWithoutARow();
    void readsTheCurrentText_data();
    void readsTheCurrentText();
    void missingKeyFails();
};

void TestConfigProperties::everyPropertyReadsItsOwnKey_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<int>("key");
    QTest::addColumn<QVariant>("value");
    for (const PropertyRow &row : propertyRows())
        QTest::newRow(row.property.constData()) << row.property << row.key << row.value;
}

void TestConfigProperties::everyPropertyReadsItsOwnKey()
{
    QFETCH(QByteArray, property);
    QFETCH(int, key);
    QFETCH(QVariant, value);
    Config::Values values;
    for (const PropertyRow &row : propertyRows())
        values.insert(row.key, row.text);
    Config config(false, nullptr, values);
    ConfigProperties params(&config);

    // Read as a script reads it; every text has the form of its type.
    support::MessageLog log;
    QCOMPARE(params.property(property.constData()), value);
    // A text in the wrong form can still give the right value, so the absence of warnings is
    // checked apart from it.
    QCOMPARE(log.warnings(), QStringList());

    // Scripts read settings, they never write them.
    QVERIFY(!params.setProperty(property.constData(), QVariant(0)));
    QCOMPARE(config.text(key), values.value(key));
}

void TestConfigProperties::noPropertyWithoutARow()
{
    QSet<QByteArray> covered;
    for (const PropertyRow &row : propertyRows())
        covered.insert(row.property);
    const QMetaObject &meta = ConfigProperties::staticMetaObject;
    // Starts behind the inherited properties, such as objectName, which have no row. The opposite
    // slip, a row naming no property, shows in everyPropertyReadsItsOwnKey(), where the read gives
    // an invalid QVariant.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        QVERIFY2(covered.contains(meta.property(i).name()), meta.property(i).name());
}

void TestConfigProperties::readsTheCurrentText_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("warning");
    QTest::newRow("decimal") << 130 << "400.000" << QByteArray("maxTravelValueX") << QVariant(400.0)
                             << QString();
    // The value is still read, so the warning is the one sign of the missing point.
    QTest::newRow("decimal without point")
        << 110 << "1500" << QByteArray("axisMaxRateX") << QVariant(1500)
        << "[config_value] Config variable is not double \"1500\"";
    QTest::newRow("int from decimal is cut")
        << 110 << "750.9" << QByteArray("axisMaxRateX") << QVariant(750) << QString();
    // Rounding down would give -751.
    QTest::newRow("negative int from decimal is cut toward zero")
        << 125 << "-750.9" << QByteArray("axisAccelerationC") << QVariant(-750) << QString();
    // The text exceeds the largest int, 2147483647, and is clamped to it without a warning.
    QTest::newRow("int beyond range is held at the limit")
        << 121 << "99999999999.0" << QByteArray("axisAccelerationY") << QVariant(2147483647)
        << QString();
    QTest::newRow("integer with point")
        << 376 << "3.000" << QByteArray("rotaryAxisBitmap") << QVariant(0)
        << "[config_value] Config variable is not int \"3.000\"";
    QTest::newRow("flag from integer")
        << 41 << "2" << QByteArray("parkingEnable") << QVariant(true) << QString();
    // 2 has bit 1 set and bit 0 clear, so the per-axis flag does not depend on bit 0.
    QTest::newRow("homing bit 1") << 22 << "2" << QByteArray("homingEnabledPerAxis")
                                  << QVariant(true) << QString();
    QTest::newRow("tool mode") << 32 << "4" << QByteArray("toolMode")
                               << QVariant::fromValue(Tool::Plasma) << QString();
    QTest::newRow("parking target keeps its key")
        << 58 << "12.5" << QByteArray("parkingTarget") << QVariant(12.5) << QString();
}

void TestConfigProperties::readsTheCurrentText()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(QString, warning);
    Config config(false, nullptr, { { key, QStringLiteral("0") } });
    const ConfigProperties params(&config);
    // The text changes after the properties were made; a read takes it as it is now.
    support::MessageLog log;
    config.merge(Config(false, nullptr, { { key, text } }), false);
    // Drops what was logged before the read, so that the comparison counts the read's own
    // warnings.
    log.clear();

    QCOMPARE(params.property(property.constData()), value);
    QCOMPARE(log.warnings(), warning.isEmpty() ? QStringList() : QStringList(warning));
}

void TestConfigProperties::missingKeyFails()
{
    // 452 is the key behind mainControlChannel. Reading it first shows that the Config works and
    // that the exception comes from the absent key.
    const Config config(false, nullptr, { { 452, "0" } });
    const ConfigProperties params(&config);
    QCOMPARE(params.mainControlChannel(), 0);
    try {
        params.backupControlChannel();
        QFAIL("no exception");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QLatin1String(e.what()), QLatin1String("key does not exist"));
    }
    // A flag and an enum must throw as well, not fall back to false or to some tool.
    QVERIFY_EXCEPTION_THROWN(params.homingEnabled(), std::runtime_error);
    QVERIFY_EXCEPTION_THROWN(params.toolMode(), std::runtime_error);
}

// The .moc include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestConfigProperties)
#include "tst_configproperties.moc"
