/*
 * Runs the USB layer against a fake backend that records each call, and once against the real
 * libusb. A test plugs fake devices, builds a Usb and a TestDevice on it, activates the device and
 * calls start(); the opening, reading and writing then happen on the USB thread. The tests
 * therefore poll counters and the recorded calls with QTRY macros before they compare exact
 * values. Where a write or a cancel must stay pending, the fake is told before start() not to
 * complete it by itself.
 */
#include "input/remote_control/transfer.h"
#include "input/remote_control/usb.h"
#include "input/remote_control/usbdevice.h"

#include "support/fakeusbbackend.h"
#include "support/messagelog.h"

#include <QtTest>
#include <mutex>

#include <atomic>

using namespace remote_control;
using support::FakeUsbBackend;

namespace {

constexpr quint16 testVendor = 0x10ce;
constexpr quint16 testProduct = 0xeb93;

// A device shaped like the pendant: a control write through an 8-byte
// window first, a bulk read on endpoint 1 second.
class TestDevice : public UsbDevice
{
public:
    // UsbDeviceId takes the product first and the vendor second, the reverse of the fake's plug().
    explicit TestDevice(Usb *usb)
        : UsbDevice(usb, UsbDeviceId(testProduct, testVendor))
    {
        // These values come back as the first eight bytes of every packet sent, 16-bit fields low
        // byte first: 21 09, then 0306 as 06 03, index 00 00, and the window length 8 as 08 00.
        auto *control = new ControlInit;
        control->setRequestType(0x21);
        control->setRequest(0x09);
        control->setValue(0x0306);
        control->setIndex(0);
        m_output = new WriteTransfer;
        m_output->setInitializer(control);
        // Sixteen bytes hold the 8-byte setup packet and one 8-byte window of data.
        m_output->setBufferSize(16);
        addTransfer(m_output);

        auto *bulk = new BulkInit;
        bulk->setEndpoint(1);
        auto *input = new ReadTransfer;
        input->setInitializer(bulk);
        input->setBufferSize(16);
        // Reports arrive on the USB thread while the test polls reports(), so both sides take
        // m_lock.
        input->setDataHandler([this](const QByteArray &payload) {
            std::lock_guard lock(m_lock);
            m_reports.append(payload);
        });
        addTransfer(input);
    }

    void write(const QByteArray &bytes)
    {
        // A copy of its own for the USB thread: a shared array would be
        // released there inside Qt's library, where ThreadSanitizer does not
        // see the reference count, and its free here would look like a race.
        invoke(
            [this, copy = QByteArray(bytes.constData(), bytes.size())] { m_output->write(copy); });
    }

    QList<QByteArray> reports() const
    {
        std::lock_guard lock(m_lock);
        return m_reports;
    }

    // Counters rather than flags, so that a reopening shows as 2. They are atomic because the
    // callbacks and the polling test run on different threads.
    std::atomic_int opened { 0 };
    std::atomic_int closed { 0 };

protected:
    void onOpened() override { ++opened; }
    void onClosed() override { ++closed; }

private:
    WriteTransfer *m_output = nullptr;
    mutable std::mutex m_lock;
    QList<QByteArray> m_reports;
};

// The device lists in the order they were announced.
class DeviceLists : public QObject
{
public:
    // With this as the context object, a signal emitted on another thread is queued to the thread
    // the object lives in. The lists need no lock for that reason, but they only grow while the
    // test processes events, as the QTRY macros do.
    explicit DeviceLists(Usb *usb)
    {
        connect(usb, &Usb::devices, this, [this](const TUsbDevicesId &ids) { lists.append(ids); });
    }
    int count() const { return lists.size(); }
    QList<TUsbDevicesId> lists;
};

QByteArray bytes(const char *hex) { return QByteArray::fromHex(hex); }

} // namespace

class TestUsb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void activationBeforeStartOpensOnTheFirstPass();
    void hotPlugClosesAndReopens();
    void closeAllWaitsForTheReadInFlight();
    void onlyTheNewestWaitingPacketFollows();
    void controlWritesGoOutAWindowAtATime();
    void refreshWithNothingAttachedReportsNothing();
    void failuresAreLogged_data();
    void failuresAreLogged();
    void quitCancelsClosesAndJoins();
    void realLibusbStartsAndStops();

private:
    // Shared with the Usb under test, so the recorded calls can still be read after that Usb is
    // destroyed.
    std::shared_ptr<FakeUsbBackend> m_fake;
};

// QtTest calls this before each test function and each data row, so call counts and device numbers
// start afresh.
void TestUsb::init() { m_fake = std::make_shared<FakeUsbBackend>(); }

void TestUsb::activationBeforeStartOpensOnTheFirstPass()
{
    // The fake numbers devices in the order they are plugged, from 1: the two pendants are 1 and
    // 3, the foreign device 2.
    m_fake->plug(testVendor, testProduct);
    m_fake->plug(0x1234, 0x0001);
    m_fake->plug(testVendor, testProduct);
    Usb usb(m_fake);
    TestDevice device(&usb);
    DeviceLists listed(&usb);
    usb.activateDevice(&device, true);
    usb.start();

    QTRY_COMPARE(device.opened.load(), 1);
    QCOMPARE(m_fake->calls().mid(0, 3),
        (QStringList { "init", "hasCapability 1", "hotplugRegister 3 0 -1 -1 -1" }));
    // The second pendant of the same model is left alone.
    QCOMPARE(m_fake->count("open 1"), 1);
    QCOMPARE(m_fake->count("open 3"), 0);
    const QStringList calls = m_fake->calls();
    // The count of "open 1" checked above guarantees that the index is found. Searching for it
    // leaves room for other calls between the registration and the opening.
    const int open = int(calls.indexOf("open 1"));
    QCOMPARE(calls.mid(open, 5),
        (QStringList { "open 1", "setAutoDetachKernelDriver 1", "getConfiguration",
            "setConfiguration 1", "claimInterface 0" }));
    QCOMPARE(m_fake->count("submit bulk in"), 1);

    QTRY_COMPARE(listed.count(), 1);
    const auto ids = listed.lists.at(0);
    QCOMPARE(ids,
        (TUsbDevicesId {
            { testProduct, testVendor }, { 0x0001, 0x1234 }, { testProduct, testVendor } }));
    QCOMPARE(ids.at(0).toString(), QStringLiteral("Id(Vid: 10ce, Pid: eb93)"));

    // A report is handed over, and the read goes on.
    QTRY_COMPARE(m_fake->inFlight(), 1);
    // A delivery needs a read in flight to complete, hence the wait before it. The second submit
    // afterwards shows that the read was renewed.
    QVERIFY(m_fake->deliver(1, bytes("0400000010110300")));
    QTRY_COMPARE(device.reports(), QList<QByteArray> { bytes("0400000010110300") });
    QTRY_COMPARE(m_fake->count("submit bulk in"), 2);
}

void TestUsb::hotPlugClosesAndReopens()
{
    Usb usb(m_fake);
    TestDevice device(&usb);
    device.activate();
    usb.start();
    // Waiting until both listings have passed with nothing attached means that the opening below
    // can only come from the plug.
    QTRY_COMPARE(m_fake->count("getDeviceList"), 2);
    QCOMPARE(device.opened.load(), 0);

    m_fake->plug(testVendor, testProduct);
    QTRY_COMPARE(device.opened.load(), 1);
    m_fake->unplug(1);
    QTRY_COMPARE(device.closed.load(), 1);
    QCOMPARE(m_fake->count("close 1"), 1);
    // The replugged device gets a new number, so the check on it proves that the new device was
    // opened and not the old one again.
    const int second = m_fake->plug(testVendor, testProduct);
    QTRY_COMPARE(device.opened.load(), 2);
    QCOMPARE(m_fake->count(QStringLiteral("open %1").arg(second)), 1);
    QCOMPARE(device.closed.load(), 1);
    QCOMPARE(m_fake->misuse(), QStringList {});
}

void TestUsb::closeAllWaitsForTheReadInFlight()
{
    m_fake->plug(testVendor, testProduct);
    m_fake->setAutoCompleteCancels(false);
    Usb usb(m_fake);
    TestDevice device(&usb);
    device.activate();
    usb.start();
    // Without a read in flight there would be nothing to cancel, and the close would not have to
    // wait.
    QTRY_COMPARE(m_fake->inFlight(), 1);

    usb.closeDevices();
    QTRY_COMPARE(m_fake->count("cancel"), 1);
    // Closing a device whose read is still in flight would free the read
    // under the backend's feet.
    QCOMPARE(m_fake->count("close 1"), 0);
    QCOMPARE(device.closed.load(), 0);
    m_fake->completeCancels();
    QTRY_COMPARE(device.closed.load(), 1);
    QCOMPARE(m_fake->count("releaseInterface 0"), 1);
    QCOMPARE(m_fake->count("close 1"), 1);
    QCOMPARE(m_fake->count("cancel"), 1);
    // The cancelled read was not submitted again.
    QCOMPARE(m_fake->count("submit bulk in"), 1);
    QCOMPARE(m_fake->misuse(), QStringList {});
}

void TestUsb::onlyTheNewestWaitingPacketFollows()
{
    m_fake->plug(testVendor, testProduct);
    m_fake->setAutoCompleteWrites(false);
    Usb usb(m_fake);
    TestDevice device(&usb);
    device.activate();
    usb.start();
    QTRY_COMPARE(device.opened.load(), 1);

    // The first packet goes out at once and stays in flight. 02 then waits, and 03 takes its
    // place, so 02 is never sent.
    device.write(bytes("01"));
    device.write(bytes("02"));
    device.write(bytes("03"));
    QTRY_COMPARE(m_fake->sent().size(), 1);
    std::atomic_bool written { false };
    // Queued behind the three writes, this marker shows that the USB thread has handled them all;
    // only then does a count of one prove that nothing more went out.
    device.invoke([&written] { written = true; });
    QTRY_VERIFY(written.load());
    QCOMPARE(m_fake->sent().size(), 1);

    QVERIFY(m_fake->completeWrite());
    QTRY_COMPARE(m_fake->sent().size(), 2);
    QVERIFY(m_fake->completeWrite());
    // The earlier marker has already run, so the flag can be used again, this time to show that no
    // third packet follows the second completion.
    written = false;
    device.invoke([&written] { written = true; });
    QTRY_VERIFY(written.load());
    const QList<QByteArray> sent = m_fake->sent();
    QCOMPARE(sent.size(), 2);
    // A one-byte payload is filled up with seven zeros to the full window.
    QCOMPARE(sent.at(0).toHex(),
        QByteArray("2109060300000800"
                   "0100000000000000"));
    QCOMPARE(sent.at(1).toHex(),
        QByteArray("2109060300000800"
                   "0300000000000000"));
}

void TestUsb::controlWritesGoOutAWindowAtATime()
{
    m_fake->plug(testVendor, testProduct);
    Usb usb(m_fake);
    TestDevice device(&usb);
    device.activate();
    usb.start();
    QTRY_COMPARE(device.opened.load(), 1);

    // 19 bytes make windows of 8, 8 and 3; the last is padded with five zeros, and each window
    // carries its own setup packet.
    device.write(bytes("06fefd0d000c0088"
                       "0613000000c48964"
                       "060000"));
    QTRY_COMPARE(m_fake->sent().size(), 3);
    QCOMPARE(m_fake->sent().at(0).toHex(),
        QByteArray("2109060300000800"
                   "06fefd0d000c0088"));
    QCOMPARE(m_fake->sent().at(1).toHex(),
        QByteArray("2109060300000800"
                   "0613000000c48964"));
    QCOMPARE(m_fake->sent().at(2).toHex(),
        QByteArray("2109060300000800"
                   "0600000000000000"));
}

void TestUsb::refreshWithNothingAttachedReportsNothing()
{
    Usb usb(m_fake);
    DeviceLists listed(&usb);
    usb.start();
    QTRY_COMPARE(listed.count(), 1);
    usb.refreshDevices();
    // An empty listing is still announced, as an empty list, so followers can drop what they
    // showed before.
    QTRY_COMPARE(listed.count(), 2);
    QCOMPARE(listed.lists.at(1), TUsbDevicesId {});
}

void TestUsb::failuresAreLogged_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("message");
    QTest::newRow("init") << "init"
                          << "critical: [rc] libusb_init failed -1";
    QTest::newRow("open") << "open"
                          << "critical: [rc] libusb_open failed -3 fake error";
    QTest::newRow("listing") << "list"
                             << "critical: [rc] libusb_get_device_list failed -1";
}

void TestUsb::failuresAreLogged()
{
    QFETCH(QString, failing);
    QFETCH(QString, message);
    support::MessageLog log;
    m_fake->plug(testVendor, testProduct);
    if (failing == QLatin1String("init"))
        m_fake->setInitResult(FakeUsbBackend::errorIo);
    else if (failing == QLatin1String("open"))
        m_fake->setOpenResult(FakeUsbBackend::errorAccess);
    else
        m_fake->setListResult(FakeUsbBackend::errorIo);
    {
        // The inner scope destroys the device and the Usb before the last checks, so misuse during
        // their destruction is caught as well.
        Usb usb(m_fake);
        TestDevice device(&usb);
        DeviceLists listed(&usb);
        device.activate();
        usb.start();
        QTRY_VERIFY(log.messages().contains(message));
        // A failed listing is announced as an empty list, not passed over in silence.
        if (failing == QLatin1String("list")) {
            QTRY_COMPARE(listed.count(), 1);
            QCOMPARE(listed.lists.at(0), TUsbDevicesId {});
        }
        // Once shut down, nothing can open the device any more, so the zero below is final.
        usb.shutdown();
        QCOMPARE(device.opened.load(), 0);
    }
    QCOMPARE(m_fake->count("claimInterface 0"), 0);
    if (failing == QLatin1String("init"))
        QCOMPARE(m_fake->calls(), QStringList { "init" });
    QCOMPARE(m_fake->misuse(), QStringList {});
}

void TestUsb::quitCancelsClosesAndJoins()
{
    m_fake->plug(testVendor, testProduct);
    Usb usb(m_fake);
    TestDevice device(&usb);
    device.activate();
    usb.start();
    QTRY_COMPARE(device.opened.load(), 1);

    // Wake requests still on their way when the backend is exited.
    for (int i = 0; i < 50; ++i)
        usb.refreshDevices();
    // The checks after this compare without waiting, so shutdown() must return only when the
    // cancel, the close and the exit are done.
    usb.shutdown();
    QCOMPARE(m_fake->count("cancel"), 1);
    QCOMPARE(device.closed.load(), 1);
    QCOMPARE(m_fake->count("close 1"), 1);
    QCOMPARE(m_fake->count("hotplugDeregister 7"), 1);
    QCOMPARE(m_fake->calls().constLast(), QStringLiteral("exit"));
    QCOMPARE(m_fake->inFlight(), 0);

    // Requests after the end reach no thread and no backend.
    usb.refreshDevices();
    device.write(bytes("01"));
    usb.closeDevices();
    // Gives anything wrongly queued by the three late requests a chance to run before the calls
    // are compared.
    QCoreApplication::processEvents();
    QCOMPARE(m_fake->calls().constLast(), QStringLiteral("exit"));
    QCOMPARE(m_fake->misuse(), QStringList {});
}

void TestUsb::realLibusbStartsAndStops()
{
    support::MessageLog log;
    Usb usb;
    DeviceLists listed(&usb);
    usb.start();
    const auto failed
        = [&log] { return !log.messages().filter(QStringLiteral("libusb_init failed")).isEmpty(); };
    // Either outcome ends the wait: a first announcement, or the logged failure on a machine where
    // libusb cannot start.
    QTRY_VERIFY(listed.count() == 1 || failed());
    usb.shutdown();
    // Empty here means that no announcement came at all. A machine with working libusb but no
    // devices announces one empty list and passes.
    if (listed.lists.isEmpty())
        QSKIP("libusb cannot start here (no USB on this machine)");
    QCOMPARE(listed.count(), 1);
}

QTEST_GUILESS_MAIN(TestUsb)
#include "tst_usb.moc"
