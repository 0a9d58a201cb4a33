#include "controller/config/config.h"
#include "controller/config/configproperties.h"
#include "support/messagelog.h"

#include <QMetaProperty>
#include <QtTest>

#include <stdexcept>

using controller::Tool;
using controller::config::Config;
using controller::config::ConfigProperties;

class TestConfigProperties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void propertiesInDeclaredOrder();
    void readsTheCurrentText_data();
    void readsTheCurrentText();
    void missingKeyFails();
};

void TestConfigProperties::propertiesInDeclaredOrder()
{
    const QStringList expected
        = { "maxTravelValueX", "maxTravelValueY", "maxTravelValueZ", "maxTravelValueA",
              "maxTravelValueB", "maxTravelValueC", "rotaryAxisBitmap", "axisTravelResolutionX",
              "axisTravelResolutionY", "axisTravelResolutionZ", "axisTravelResolutionA",
              "axisTravelResolutionB", "axisTravelResolutionC", "axisMaxRateX", "axisMaxRateY",
              "axisMaxRateZ", "axisMaxRateA", "axisMaxRateB", "axisMaxRateC", "axisAccelerationX",
              "axisAccelerationY", "axisAccelerationZ", "axisAccelerationA", "axisAccelerationB",
              "axisAccelerationC", "axisBacklashCompensationX", "axisBacklashCompensationY",
              "axisBacklashCompensationZ", "axisBacklashCompensationA", "axisBacklashCompensationB",
              "axisBacklashCompensationC", "homingEnabled", "homingEnabledPerAxis",
              "homingDirectionInvert", "junctionDeviation", "toolMode", "parkingEnable",
              "parkingAxis", "plasmaMode", "pulloutIncrement", "pulloutRate", "parkingFastRate",
              "parkingTarget", "holdActionsBitmap", "mainControlChannel", "backupControlChannel" };
    const QMetaObject &meta = ConfigProperties::staticMetaObject;
    QStringList names;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        names.append(QLatin1String(property.name()));
        QVERIFY(property.isReadable());
        QVERIFY(!property.isWritable());
        QVERIFY(!property.hasNotifySignal());
    }
    QCOMPARE(names.size(), 46);
    QCOMPARE(names, expected);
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
    QTest::newRow("decimal without point")
        << 110 << "1500" << QByteArray("axisMaxRateX") << QVariant(1500)
        << "[config_value] Config variable is not double \"1500\"";
    QTest::newRow("int from decimal is cut")
        << 110 << "750.9" << QByteArray("axisMaxRateX") << QVariant(750) << QString();
    QTest::newRow("negative int from decimal is cut toward zero")
        << 125 << "-750.9" << QByteArray("axisAccelerationC") << QVariant(-750) << QString();
    QTest::newRow("int beyond range is held at the limit")
        << 121 << "99999999999.0" << QByteArray("axisAccelerationY") << QVariant(2147483647)
        << QString();
    QTest::newRow("integer with point")
        << 376 << "3.000" << QByteArray("rotaryAxisBitmap") << QVariant(0)
        << "[config_value] Config variable is not int \"3.000\"";
    QTest::newRow("flag from integer")
        << 41 << "2" << QByteArray("parkingEnable") << QVariant(true) << QString();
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
    log.clear();

    QCOMPARE(params.property(property.constData()), value);
    QCOMPARE(log.warnings(), warning.isEmpty() ? QStringList() : QStringList(warning));
}

void TestConfigProperties::missingKeyFails()
{
    const Config config(false, nullptr, { { 452, "0" } });
    const ConfigProperties params(&config);
    QCOMPARE(params.mainControlChannel(), 0);
    try {
        params.backupControlChannel();
        QFAIL("no exception");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QLatin1String(e.what()), QLatin1String("key does not exist"));
    }
    QVERIFY_EXCEPTION_THROWN(params.homingEnabled(), std::runtime_error);
    QVERIFY_EXCEPTION_THROWN(params.toolMode(), std::runtime_error);
}

QTEST_GUILESS_MAIN(TestConfigProperties)
#include "tst_configproperties.moc"
