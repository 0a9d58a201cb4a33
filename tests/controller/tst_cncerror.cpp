#include "controller/cncerror.h"
#include "controller/commandcategory.h"

#include <QTest>

class TestCncError : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replies_data();
    void replies();
    void titles();
    void walkOverErrorCodes();
};

void TestCncError::replies_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::newRow("error:22") << "error:22" << 22 << 0
                              << "Feed rate has not yet been set or is undefined.";
    QTest::newRow("ALARM:2")
        << "ALARM:2" << 2 << 1
        << "Program stopped. Please check maximum travel settings of your machine "
           "under the menu Machine->Properties->Maximum travel. Re-home your "
           "machine to clear alarm.";
    QTest::newRow("alarm:2 lower") << "alarm:2" << 2 << 1 << CncAlarm::description(2);
    QTest::newRow("inside a message")
        << "[MSG:error:9]" << 9 << 0 << "G-code commands are locked out during alarm or jog state.";
    QTest::newRow("unknown alarm") << "ALARM:13" << 13 << 1 << "Unknown alarm code 13.";
    QTest::newRow("unknown error") << "error:99" << 99 << 0 << "Unknown error code 99.";
    QTest::newRow("code 0") << "error:0" << 0 << 0 << "";
    QTest::newRow("last error") << "error:70" << 70 << 0 << "Bluetooth initalization failed.";
    QTest::newRow("last alarm") << "ALARM:18" << 18 << 1 << "Encoder error exceeds max value!";
    QTest::newRow("ok") << "ok" << -1 << 0 << "";
    QTest::newRow("empty") << "" << -1 << 0 << "";
    QTest::newRow("letters") << "error:abc" << -1 << 0 << "";
    QTest::newRow("too many digits") << "error:99999999999" << -1 << 0 << "";
}

void TestCncError::replies()
{
    QFETCH(QString, line);
    const error::Error error = error::CommandCategory::fromResponse(line);
    QTEST(error.code(), "code");
    QTEST(error::CommandCategory::type(error), "type");
    QTEST(error.message(), "message");
    if (error.isSet())
        QCOMPARE(error.categoryId(), quint64(0x2E8D339DB16C668Full));
}

void TestCncError::titles()
{
    QCOMPARE(CncError::title(0), QStringLiteral("ok"));
    QCOMPARE(CncError::description(0), QString());
    QCOMPARE(CncError::title(22), QStringLiteral("Undefined feed rate"));
    QCOMPARE(CncError::title(52), QStringLiteral("Value out of range."));
    QCOMPARE(CncError::title(55), QStringLiteral("Unknown error"));
    QCOMPARE(CncAlarm::title(1), QStringLiteral("Limit switch triggered"));
    QCOMPARE(CncAlarm::title(13), QStringLiteral("Unknown alarm"));
    QCOMPARE(CncAlarm::title(0), QStringLiteral("Unknown alarm"));
}

void TestCncError::walkOverErrorCodes()
{
    QCOMPARE(CncError::nextCode(64), 70);
    QCOMPARE(CncError::nextCode(54), 58);
    QCOMPARE(CncError::nextCode(70), 71);
    QCOMPARE(CncError::nextCode(55), 71);

    QList<int> codes;
    for (int code = 0; code != 71; code = CncError::nextCode(code))
        codes.append(code);
    QCOMPARE(codes.size(), 62);
    QCOMPARE(codes.mid(53), (QList<int> { 53, 54, 58, 60, 61, 62, 63, 64, 70 }));

    int alarms = 0;
    for (int code = 0; code < 100; ++code)
        alarms += CncAlarm::title(code) != QLatin1String("Unknown alarm");
    QCOMPARE(alarms, 16);
}

QTEST_GUILESS_MAIN(TestCncError)
#include "tst_cncerror.moc"
