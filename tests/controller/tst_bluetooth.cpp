/*
 * Tests how reply lines are parsed into a BluetoothInfo, and how BluetoothState follows the
 * configuration and the status. Machine puts a Config and a CncStatus into a registry; a
 * BluetoothState built on it reads its first values there and then follows their changes. Parsed
 * replies enter the state through assign, which signals only when the content differs. The
 * variable $453 decides isEnabled, and the Sys number of a status report decides isConfigured.
 */
#include "controller/bluetoothinfo.h"
#include "controller/bluetoothstate.h"
#include "controller/cncdataprovider.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/status/cncstatus.h"
#include "support/messagelog.h"

#include <QSignalSpy>
#include <QtTest>

using controller::BluetoothInfo;
using controller::BluetoothState;
using controller::CncDataProvider;
using controller::CncStatus;
using controller::config::Config;
using controller::config::ConfigKeys;

namespace {

// The registry holds the addresses of the two members beside it. A BluetoothState must therefore
// be declared after its Machine, so that it is destroyed first.
struct Machine
{
    explicit Machine(const QString &uartDevice)
        : config(false, nullptr,
            { { ConfigKeys::UART_DEVICE_TYPE, uartDevice }, { ConfigKeys::HOMING_ENABLE, "13" } })
    {
        registry.setObject(registry.config, &config);
        registry.setObject(registry.status, &status);
    }

    Config config;
    CncStatus status;
    CncDataProvider registry;
};

} // namespace

class TestBluetooth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseReply_data();
    void parseReply();
    void assignComparesReplyLines();
    void enabledFollowsUartDevice_data();
    void enabledFollowsUartDevice();
    void configuredFollowsStatusFlag();
};

void TestBluetooth::parseReply_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<int>("errorCode");
    // Blanks around a value are cut but those inside it stay, so "  12 34 " becomes "12 34". The
    // closing ok matches no key and is ignored.
    QTest::newRow("full reply") << QStringList { "[BLUETOOTH: on]", "[NAME: Mill]",
        "[PIN:  12 34 ]", "[ERR CODE:3]", "ok" }
                                << true << "Mill"
                                << "12 34" << 3;
    // Keys are compared without regard to case. Those that do not occur leave an empty text or an
    // error code of 0.
    QTest::newRow("keys in any case")
        << QStringList { "[name:Mill]", "[Bluetooth:OFF]" } << false << "Mill"
        << "" << 0;
    // In "[NAME:A:B]" the key is "NAME:A", which is not known, so the name stays empty. The PIN
    // line fails in the same way.
    QTest::newRow("key runs to the last colon")
        << QStringList { "[NAME:A:B]", "[PIN:1:2]" } << false << ""
        << "" << 0;
    QTest::newRow("later line wins") << QStringList { "[NAME:a]", "[NAME:b]" } << false << "b"
                                     << "" << 0;
    // A code that is no number reads as 0, the same as a reply without an error line.
    QTest::newRow("error code not a number") << QStringList { "[ERR CODE:x]" } << false << ""
                                             << "" << 0;
    // Each line breaks the form in one way: no brackets, a blank before the bracket, or no value
    // after the colon.
    QTest::newRow("no bracket form")
        << QStringList { "NAME:Mill", " [NAME:Mill]", "[NAME:]" } << false << ""
        << "" << 0;
}

void TestBluetooth::parseReply()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, on);
    QFETCH(QString, name);
    QFETCH(QString, pin);
    QFETCH(int, errorCode);
    const BluetoothInfo info(lines);
    QCOMPARE(info.isOn(), on);
    QCOMPARE(info.name(), name);
    QCOMPARE(info.pin(), pin);
    QCOMPARE(info.errorCode(), errorCode);
}

void TestBluetooth::assignComparesReplyLines()
{
    Machine machine(QStringLiteral("0"));
    BluetoothState state(&machine.registry);
    QSignalSpy infoSpy(state.info(), &BluetoothInfo::changed);
    QSignalSpy stateSpy(&state, &BluetoothState::changed);

    const BluetoothInfo empty;
    // The state starts with an empty info, so assigning another empty one is no change and stays
    // silent.
    state.info()->assign(empty);
    QCOMPARE(infoSpy.count(), 0);

    const QStringList lines { "[BLUETOOTH:ON]", "[NAME:Mill]", "[PIN:1234]" };
    // Three values change in one assign, yet the info signals once, and the state passes that on
    // as one change of its own.
    state.info()->assign(BluetoothInfo(lines));
    QCOMPARE(infoSpy.count(), 1);
    QCOMPARE(stateSpy.count(), 1);
    QVERIFY(state.info()->isOn());
    QCOMPARE(state.info()->name(), QStringLiteral("Mill"));
    QCOMPARE(state.info()->pin(), QStringLiteral("1234"));

    // A second object parsed from equal lines counts as the same, so the signal count stays at 1.
    state.info()->assign(BluetoothInfo(lines));
    QCOMPARE(infoSpy.count(), 1);
    QVERIFY(*state.info() == BluetoothInfo(lines));
    QVERIFY(*state.info() != BluetoothInfo(lines.mid(1)));
}

void TestBluetooth::enabledFollowsUartDevice_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("warnings");
    // Among these rows only device 1 switches Bluetooth off.
    QTest::newRow("HC-06") << "0" << true << QStringList();
    QTest::newRow("offline controller") << "1" << false << QStringList();
    QTest::newRow("JDY-31") << "2" << true << QStringList();
    QTest::newRow("extension board") << "3" << true << QStringList();
    // "1.0" is not accepted as an integer. It is therefore not taken for device 1, Bluetooth
    // counts as enabled, and one warning is logged.
    QTest::newRow("decimal text") << "1.0" << true
                                  << QStringList(
                                         "[config_value] Config variable is not int \"1.0\"");
}

void TestBluetooth::enabledFollowsUartDevice()
{
    QFETCH(QString, device);
    QFETCH(bool, enabled);
    QFETCH(QStringList, warnings);

    // From the configuration at construction.
    {
        Machine machine(device);
        // The log is made after the Machine, so it holds just what the constructor of the state
        // causes when it reads the configuration.
        support::MessageLog log;
        const BluetoothState state(&machine.registry);
        QCOMPARE(state.isEnabled(), enabled);
        QCOMPARE(log.warnings(), warnings);
    }

    // From a change of the configuration, and only of $453.
    Machine machine(QStringLiteral("1"));
    BluetoothState state(&machine.registry);
    QVERIFY(!state.isEnabled());
    QSignalSpy spy(&state, &BluetoothState::changed);
    // The value goes from 13 to 1, a real change, but of another variable, so the state must not
    // signal.
    machine.config.set(ConfigKeys::HOMING_ENABLE, 1);
    QCOMPARE(spy.count(), 0);

    support::MessageLog log;
    machine.config.merge(Config(QStringList { QStringLiteral("$453=%1").arg(device) }), true);
    QCOMPARE(state.isEnabled(), enabled);
    // The state starts disabled on device 1, so only a device that enables it is a change: "0"
    // gives one signal, "1" gives none.
    QCOMPARE(spy.count(), enabled ? 1 : 0);
}

void TestBluetooth::configuredFollowsStatusFlag()
{
    Machine machine(QStringLiteral("1"));
    // The report is taken in before the state exists, so the flag has to be read at construction
    // and not only on a change.
    machine.status.handleResponseLine(QStringLiteral("<Idle|Sys:256>"));
    BluetoothState state(&machine.registry);
    QVERIFY(state.isConfigured());

    QSignalSpy spy(&state, &BluetoothState::changed);
    // 257 is 256 + 1, so the bit worth 256 is still set and nothing changes for the state. The
    // next report, with 1 alone, clears it and gives the one signal.
    machine.status.handleResponseLine(QStringLiteral("<Idle|Sys:257>"));
    QCOMPARE(spy.count(), 0);
    machine.status.handleResponseLine(QStringLiteral("<Idle|Sys:1>"));
    QCOMPARE(spy.count(), 1);
    QVERIFY(!state.isConfigured());
}

QTEST_GUILESS_MAIN(TestBluetooth)
#include "tst_bluetooth.moc"
