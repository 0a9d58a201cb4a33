/*
 * Feeds raw USB reports to XhcWhb04bDevice through a FakeUsbBackend and checks the signals,
 * warnings and display packets that result. PendantBench joins backend, Usb and device, and turns
 * what the device emits into short strings. open() has to succeed before report() is used; it
 * waits for the first display and then clears the list, so a test sees just what its own reports
 * cause. report() returns once the device has asked for its next read and a turn of the event loop
 * has run. The coordinate encoding is tested without the bench, straight on displayPacket().
 */
#include "input/remote_control/deviceactions.h"
#include "input/remote_control/usb.h"
#include "input/remote_control/xhcwhb04bdevice.h"

#include "support/eventloop.h"
#include "support/fakeusbbackend.h"
#include "support/messagelog.h"

#include <QMetaEnum>
#include <QtTest>

#include <memory>

using namespace remote_control;
using support::FakeUsbBackend;

namespace {

template <class Enum> QString nameOf(Enum value)
{
    return QLatin1String(QMetaEnum::fromType<Enum>().valueToKey(value));
}

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// An opened pendant on a bus in memory, and what it tells the application:
// "jog 3", "feed P60", "axis X", "press FN", "release MACRO1", "display".
class PendantBench : public QObject
{
public:
    PendantBench()
        : fake(std::make_shared<FakeUsbBackend>())
        , usb(fake)
        , pendant(&usb)
    {
        pendant.setDataProvider([this] { return position; });
        connect(&pendant, &IXhcWhb04b::jog, this,
            [this](int ticks) { heard << QStringLiteral("jog %1").arg(ticks); });
        connect(&pendant, &IXhcWhb04b::feedChanged, this,
            [this](IXhcWhb04b::Feed feed) { heard << "feed " + nameOf(feed); });
        connect(&pendant, &IXhcWhb04b::axisChanged, this,
            [this](IXhcWhb04b::Axis axis) { heard << "axis " + nameOf(axis); });
        connect(&pendant, &IXhcWhb04b::keyPressed, this,
            [this](IXhcWhb04b::Key key) { heard << "press " + nameOf(key); });
        connect(&pendant, &IXhcWhb04b::keyReleased, this,
            [this](IXhcWhb04b::Key key) { heard << "release " + nameOf(key); });
        connect(pendant.events(), &RCDisplayEvents::updateDisplayData, this,
            [this] { heard << QStringLiteral("display"); });
    }

    // Plugs the pendant in and waits for its first display packet.
    bool open()
    {
        fake->plug(XhcWhb04bDevice::vendorId, XhcWhb04bDevice::productId);
        pendant.activate();
        usb.start();
        if (!QTest::qWaitFor([this] { return fake->sent().size() == 3; }))
            return false;
        support::runOneTurn();
        // Signals from opening are dropped here; warnings are not, as those lie in the test's own
        // MessageLog.
        heard.clear();
        return true;
    }

    // One input report, taken in and its signals delivered.
    bool report(const QByteArray &bytes)
    {
        const int reads = fake->count("submit bulk in");
        if (!QTest::qWaitFor([this] { return fake->inFlight() > 0; }) || !fake->deliver(1, bytes))
            return false;
        // The read is submitted again once the report was taken in.
        if (!QTest::qWaitFor([&] { return fake->count("submit bulk in") == reads + 1; }))
            return false;
        support::runOneTurn();
        return true;
    }

    // Returns what was sent once at least count packets are there, or an empty list when the wait
    // runs out, so callers check the size before they index.
    QList<QByteArray> packetsUntil(int count)
    {
        if (!QTest::qWaitFor([&] { return fake->sent().size() >= count; }))
            return {};
        return fake->sent();
    }

    std::shared_ptr<FakeUsbBackend> fake;
    Usb usb;
    XhcWhb04bDevice pendant;
    RCDisplayData position;
    QStringList heard;
};

} // namespace

class TestXhcWhb04bDevice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reportsBecomeSignals_data();
    void reportsBecomeSignals();
    void idleReportForgetsHeldKeys();
    void coordinates_data();
    void coordinates();
    void displayFollowsPositionAndAxisSwitch();
};

void TestXhcWhb04bDevice::reportsBecomeSignals_data()
{
    const QString pendantId = QStringLiteral("Id(Vid: 10ce, Pid: eb93)");
    QTest::addColumn<QList<QByteArray>>("reports");
    QTest::addColumn<QStringList>("heard");
    QTest::addColumn<QStringList>("warnings");
    // As the rows show, bytes 2 and 3 hold the keys, byte 4 the feed switch, byte 5 the axis
    // switch and byte 6 the wheel, counted from 0. In 040000001a110300 these are no key, 1a for
    // P60, 11 for X and 3 ticks. A 00 for a switch, as in "wheel back", gives neither signal nor
    // warning.
    QTest::newRow("wheel, feed, axis")
        << QList<QByteArray> { hex("040000001a110300") }
        << QStringList { "jog 3", "feed P60", "axis X", "display" } << QStringList {};
    // The same report again is not taken as 3 more ticks: one jog is heard, and a warning tells of
    // the ignored one.
    QTest::newRow("repeat with ticks")
        << QList<QByteArray> { hex("040000001a110300"), hex("040000001a110300") }
        << QStringList { "jog 3", "feed P60", "axis X", "display" }
        << QStringList { "[rc] Message with non null jog data ignored! " + pendantId + " 8 8" };
    // The wheel byte is signed: fe is 254 - 256 = -2.
    QTest::newRow("wheel back") << QList<QByteArray> { hex("040000000000fe00") }
                                << QStringList { "jog -2" } << QStringList {};
    QTest::newRow("axis code 23") << QList<QByteArray> { hex("0400000000170000") } << QStringList {}
                                  << QStringList {};
    QTest::newRow("lead variant") << QList<QByteArray> { hex("040000008f000000") }
                                  << QStringList { "feed LEAD" } << QStringList {};
    QTest::newRow("unknown feed") << QList<QByteArray> { hex("0400000042000000") } << QStringList {}
                                  << QStringList { "[rc] Unknown feed value 42" };
    QTest::newRow("unknown key keeps the other")
        << QList<QByteArray> { hex("0400630c00000000") } << QStringList { "press FN" }
        << QStringList { "[rc] Unknown button1 value 63" };
    QTest::newRow("short report") << QList<QByteArray> { hex("04000000000000") } << QStringList {}
                                  << QStringList { "[rc] Wrong incoming data size 7 " + pendantId
                                         + " 04:00:00:00:00:00:00" };
    // A key is released by its absence from the next report: 04 is gone from byte 3, while 0c
    // stays and gives no second press.
    QTest::newRow("chord then release")
        << QList<QByteArray> { hex("04000c0000000000"), hex("04000c0400000000"),
               hex("04000c0000000000") }
        << QStringList { "press FN", "press MACRO1", "release MACRO1" } << QStringList {};
    QTest::newRow("two keys at once in byte order")
        << QList<QByteArray> { hex("04000c0400000000") }
        << QStringList { "press FN", "press MACRO1" } << QStringList {};
    // Byte 2 changes from 04 to 05, and the row expects the release alone, with no press for 05
    // from that report.
    QTest::newRow("one key for another")
        << QList<QByteArray> { hex("0400040000000000"), hex("0400050000000000") }
        << QStringList { "press MACRO1", "release MACRO1" } << QStringList {};
    // After the idle report FN counts as up, so the same key byte is a new press, though no
    // release was heard.
    QTest::newRow("idle report resets") << QList<QByteArray> { hex("04000c0000000000"),
        hex("0410000000100000"), hex("04000c0000000000") }
                                        << QStringList { "press FN", "press FN" } << QStringList {};
}

void TestXhcWhb04bDevice::reportsBecomeSignals()
{
    QFETCH(QList<QByteArray>, reports);
    QFETCH(QStringList, heard);
    QFETCH(QStringList, warnings);
    // Made before the bench, so that warnings from opening are caught too and would fail the row.
    support::MessageLog log;
    PendantBench bench;
    QVERIFY(bench.open());
    for (const QByteArray &report : reports)
        QVERIFY(bench.report(report));
    QCOMPARE(bench.heard, heard);
    QCOMPARE(log.warnings(), warnings);
}

void TestXhcWhb04bDevice::idleReportForgetsHeldKeys()
{
    PendantBench bench;
    QStringList fired;
    // MACRO5 and M_HOME are the same key without and with FN, so which of them fires tells whether
    // FN is still taken as held.
    for (Action::Value value : { Action::MACRO5, Action::M_HOME }) {
        connect(bench.pendant.actions()->action(value), &Action::triggered, this,
            [&fired, value] { fired << nameOf(value); });
    }
    QVERIFY(bench.open());
    // FN held when the pendant goes idle: its release never comes.
    QVERIFY(bench.report(hex("04000c0000000000")));
    QVERIFY(bench.report(hex("0410000000100000")));
    QVERIFY(bench.report(hex("0400080000000000")));
    QVERIFY(bench.report(hex("0400000000000000")));
    QCOMPARE(bench.heard, (QStringList { "press FN", "press MACRO5", "release MACRO5" }));
    QCOMPARE(fired, QStringList { "MACRO5" });
}

void TestXhcWhb04bDevice::coordinates_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QByteArray>("bytes");
    // A coordinate is four bytes: the whole part, then the fraction times 10000, both low byte
    // first. 12.5 gives 12 = 000c and 5000 = 1388, written 0c008813.
    QTest::newRow("half") << 12.5f << QByteArray("0c008813");
    // The sign is the top bit of the fraction, so it survives a whole part of 0: 2500 is 09c4, and
    // with 8000 added 89c4.
    QTest::newRow("negative fraction") << -0.25f << QByteArray("0000c489");
    QTest::newRow("whole") << 100.0f << QByteArray("64000000");
    QTest::newRow("four decimals") << -1.2345f << QByteArray("01002989");
    // The whole part keeps its low 16 bits: 70000 - 65536 = 4464 = 1170 in hex, written 7011.
    QTest::newRow("integer part beyond 16 bits") << 70000.5f << QByteArray("70118813");
}

void TestXhcWhb04bDevice::coordinates()
{
    QFETCH(float, value);
    QFETCH(QByteArray, bytes);
    RCDisplayData data;
    data.values = { value, 0, 0, 0, 0, 0 };
    const QByteArray framed = XhcWhb04bDevice::displayPacket(data, false);
    // The 19 bytes are a 4-byte head, three coordinates of 4 bytes and the three 06 markers at 0,
    // 8 and 16.
    QCOMPARE(framed.size(), 19);
    QCOMPARE(framed.at(8), '\x06');
    QCOMPARE(framed.at(16), '\x06');
    // The first coordinate follows the packet's 4-byte head.
    QByteArray packet = framed;
    // Removed from the back, so that the earlier positions still hold. The markers have to go
    // first because the one at 8 splits the first coordinate after its third byte.
    packet.remove(16, 1).remove(8, 1).remove(0, 1);
    QCOMPARE(packet.mid(4, 4).toHex(), bytes);
}

void TestXhcWhb04bDevice::displayFollowsPositionAndAxisSwitch()
{
    PendantBench bench;
    bench.position.values = { 12.5f, -0.25f, 100.0f, 4, 5, 6 };
    // Opening shows the coordinates at once.
    QVERIFY(bench.open());
    const QByteArray setup = "2109060300000800";
    // sent() gives 8 setup bytes followed by 8 data bytes. The 19 framed bytes fill two packets
    // and three bytes of the third; zeros pad the rest.
    QCOMPARE(bench.fake->sent().at(0).toHex(), QByteArray(setup + "06fefd0d000c0088"));
    QCOMPARE(bench.fake->sent().at(1).toHex(), QByteArray(setup + "06130000c4896400"));
    QCOMPARE(bench.fake->sent().at(2).toHex(), QByteArray(setup + "0600000000000000"));

    // The axis switch on B: the display shows A, B and C.
    bench.fake->clearSent();
    QVERIFY(bench.report(hex("0400000000150000")));
    QCOMPARE(bench.heard, (QStringList { "axis B", "display" }));
    const QList<QByteArray> packets = bench.packetsUntil(3);
    QCOMPARE(packets.size(), 3);
    QCOMPARE(packets.at(0).toHex(), QByteArray(setup + "06fefd0d00040000"));
    QCOMPARE(packets.at(1).toHex(), QByteArray(setup + "0600050000000600"));
    QCOMPARE(packets.at(2).toHex(), QByteArray(setup + "0600000000000000"));
}

QTEST_GUILESS_MAIN(TestXhcWhb04bDevice)
#include "tst_xhcwhb04bdevice.moc"
