#include "controller/status/devicestatus.h"

#include <QMetaEnum>
#include <QtTest>

using controller::DeviceStatus;

class TestDeviceStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromReportText_data();
    void fromReportText();
    void displayNames();
    void enumerationMatchesTheTable();
};

void TestDeviceStatus::fromReportText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::newRow("Idle") << "Idle" << int(DeviceStatus::IDLE);
    QTest::newRow("Hold:0") << "Hold:0" << int(DeviceStatus::HOLD0);
    QTest::newRow("Hold:1") << "Hold:1" << int(DeviceStatus::HOLD1);
    QTest::newRow("Jog between the doors") << "Jog" << 10;
    QTest::newRow("Door:0") << "Door:0" << 9;
    QTest::newRow("Door:1") << "Door:1" << 11;
    QTest::newRow("Door:3") << "Door:3" << 13;
    QTest::newRow("Door:4") << "Door:4" << 14;
    QTest::newRow("the controller's spelling") << "Disconected" << 15;
    QTest::newRow("Unknown") << "Unknown" << 0;
    QTest::newRow("hold without sub-state") << "Hold" << 0;
    QTest::newRow("door without sub-state") << "Door" << 0;
    QTest::newRow("door sub-state above 4") << "Door:5" << 0;
    QTest::newRow("lower case") << "idle" << 0;
    QTest::newRow("leading blank") << " Idle" << 0;
    QTest::newRow("no prefix match") << "Idl" << 0;
    QTest::newRow("correct spelling is not a state") << "Disconnected" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestDeviceStatus::fromReportText()
{
    QFETCH(QString, text);
    QFETCH(int, status);
    QCOMPARE(int(DeviceStatus::fromReportText(text)), status);
}

void TestDeviceStatus::displayNames()
{
    QCOMPARE(DeviceStatus::displayName(DeviceStatus::HOLD0), QStringLiteral("Hold"));
    QCOMPARE(DeviceStatus::displayName(DeviceStatus::HOLD1), QStringLiteral("Hold"));
    for (int door : { 9, 11, 12, 13, 14 })
        QCOMPARE(DeviceStatus::displayName(door), QStringLiteral("Door"));
    QCOMPARE(DeviceStatus::displayName(DeviceStatus::JOG), QStringLiteral("Jog"));
    QCOMPARE(DeviceStatus::displayName(DeviceStatus::DISCONECTED), QStringLiteral("Disconected"));
    QCOMPARE(DeviceStatus::displayName(16), QString());
    QCOMPARE(DeviceStatus::displayName(-1), QString());
}

void TestDeviceStatus::enumerationMatchesTheTable()
{
    const QMetaEnum statuses = QMetaEnum::fromType<DeviceStatus::Status>();
    const DeviceStatus::Names names = DeviceStatus::names();
    QCOMPARE(statuses.keyCount(), 16);
    QCOMPARE(names.size(), 16);
    QStringList reportTexts;
    for (int i = 0; i < statuses.keyCount(); ++i) {
        QCOMPARE(statuses.value(i), i);
        QVERIFY(names.contains(i));
        reportTexts.append(names.value(i).first);
    }
    QCOMPARE(QByteArray(statuses.key(10)), QByteArray("JOG"));
    QCOMPARE(QByteArray(statuses.key(15)), QByteArray("DISCONECTED"));
    reportTexts.removeDuplicates();
    QCOMPARE(reportTexts.size(), 16);
}

QTEST_GUILESS_MAIN(TestDeviceStatus)
#include "tst_devicestatus.moc"
