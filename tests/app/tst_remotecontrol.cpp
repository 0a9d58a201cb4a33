#include "app/application.h"
#include "app/managers.h"
#include "app/remotecontrol.h"
#include "controller/workposition.h"
#include "input/remote_control/usbbackend.h"
#include "services/control/ioverriding.h"
#include "services/control/overriding.h"
#include "services/icontrolfunctions.h"
#include "settings/mainsettings.h"
#include "ui/panels/panelboard.h"

#include "support/eventloop.h"
#include "support/fakeusbbackend.h"
#include "support/messagelog.h"
#include "support/recordingjogcontroller.h"
#include "support/stubmainexecutor.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

using support::FakeUsbBackend;

namespace {

// Every USB layer the program makes gets a bus of its own: the
// application's hub the first.
std::vector<std::shared_ptr<FakeUsbBackend>> buses;

// Both the name the hub lists and the value stored as the choice. It has to match exactly: the
// same name in lower case is treated as unknown and clears the choice.
const QString pendantName = QStringLiteral("XHC WHB04B");
constexpr quint16 pendantVendor = 0x10CE;
constexpr quint16 pendantProduct = 0xEB93;

// A main executor that notes what the pendant asks of it.
struct RecordingExecutor : support::StubMainExecutor
{
    // Borrowed, not owned. It must be set before the first call, since both overrides write
    // through it unchecked.
    QStringList *calls = nullptr;
    // The index counts from 0, so the tenth macro key is noted as "toggleMacro 9".
    void toggleMacro(int index) override { *calls << QStringLiteral("toggleMacro %1").arg(index); }
    void startOrContinue() override { *calls << QStringLiteral("startOrContinue"); }
};

// The main window's machine operations as the pendant reaches them: the
// operations are noted and not done; the overrides are the real ones, and
// the jogs are noted and handed to the real jog controller.
class RecordingControlFunctions : public IControlFunctions
{
public:
    // The jog recorder is built from the parameter and not from m_real, because m_real is declared
    // last and is not yet set at that point. The real functions must outlive this object.
    explicit RecordingControlFunctions(IControlFunctions *real)
        : jog(real->jogController())
        , m_real(real)
    {
        // One list for both objects keeps the order between executor calls and machine operations,
        // which keysCallTheMachineOperations compares as a whole.
        executor.calls = &calls;
    }

    QStringList calls;
    RecordingExecutor executor;
    // Mutable because jogController() is const in the interface, yet hands out a pointer through
    // which jogs are started and noted.
    mutable support::RecordingJogController jog;

    // The state questions go to the real functions, so the pendant's keys meet the state of the
    // connected board even though the operations below are only noted.
    bool canUnlock() const override { return m_real->canUnlock(); }
    bool canMoveToSafePosition() const override { return m_real->canMoveToSafePosition(); }
    bool canProbeZ() const override { return m_real->canProbeZ(); }
    bool isMachineReady() const override { return m_real->isMachineReady(); }
    bool canHome() const override { return m_real->canHome(); }
    bool canHomeAxis() const override { return m_real->canHomeAxis(); }
    // The callback is dropped and never called, so nothing that waits for the end of the move goes
    // on.
    void moveToSafePosition(const std::function<void()> &) override
    {
        calls << "moveToSafePosition";
    }
    void probeZ() override { calls << "probeZ"; }
    void moveToWorkXY0() override { calls << "moveToWorkXY0"; }
    void reset() override { calls << "reset"; }
    void unlock() override { calls << "unlock"; }
    void zeroXY() override { calls << "zeroXY"; }
    // The axis is not noted: a case can tell that an axis was zeroed, but not which one.
    void zeroAxis(controller::AxisId) override { calls << "zeroAxis"; }
    void moveAxisToWorkZero(controller::AxisId) override { calls << "moveAxisToWorkZero"; }
    void moveAxisToMachineZero(controller::AxisId) override { calls << "moveAxisToMachineZero"; }
    void moveTo(const QString &) override { calls << "moveTo"; }
    void goToWorkZero() override { calls << "goToWorkZero"; }
    void goToMachineZero() override { calls << "goToMachineZero"; }
    void home() override { calls << "home"; }
    void homeAxis(controller::AxisId) override { calls << "homeAxis"; }
    bool isHoming() const override { return m_real->isHoming(); }
    void stop() override { calls << "stop"; }
    IJogController *jogController() const override { return &jog; }
    IMainExecutor *mainExecutor() const override
    {
        return const_cast<RecordingExecutor *>(&executor);
    }
    ToolControl *toolControl() const override { return m_real->toolControl(); }
    Overriding *overriding() const override { return m_real->overriding(); }

private:
    IControlFunctions *m_real;
};

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// An input report: keys in bytes 2 and 3, feed, axis and wheel.
QByteArray report(int key1, int key2, int feed, int axis, int ticks)
{
    // Bytes 1 and 7 stay 0. The wheel is a signed byte: report(0, 0, 0x10, 0x11, -3) gives 04 00
    // 00 00 10 11 fd 00.
    QByteArray bytes = hex("0400000000000000");
    bytes[2] = char(key1);
    bytes[3] = char(key2);
    bytes[4] = char(feed);
    bytes[5] = char(axis);
    bytes[6] = char(qint8(ticks));
    return bytes;
}

// Values as they stand in a report: KEY_ in bytes 2 and 3, FEED_ in byte 4, AXIS_ in byte 5. The
// macro codes do not run through: the first is 4 and the fifth 8, but the tenth is 16, not 13.
enum Raw {
    KEY_RESET = 1,
    KEY_START = 3,
    KEY_MACRO1 = 4,
    KEY_MACRO5 = 8,
    KEY_FN = 12,
    KEY_CONTINUOUS = 14,
    KEY_STEP = 15,
    KEY_MACRO10 = 16,
    FEED_P10 = 0x0F,
    FEED_P30 = 0x10,
    AXIS_X = 0x11,
    AXIS_Y = 0x12,
    AXIS_A = 0x14,
};

// A function and not a constant, since the settings are reached through Managers, which the
// running application provides. It returns the setting itself, so a value written here is what the
// next hub finds at its start.
SettingsAttribute<QString> &choice() { return Managers::mainSettings()->remoteControlDevice; }

} // namespace

// Qt Test runs the cases in the order they are declared, and this class relies on it: the expected
// number of buses grows from case to case, and the later cases need the pendant an earlier one
// plugged in. Cases cannot be reordered or run singly without changing that.
class TestRemoteControl : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelBoard> m_board;
    // The application's hub holds only a raw pointer to it, so it is kept for the whole run and
    // not made anew for each case.
    std::unique_ptr<RecordingControlFunctions> m_functions;
    std::shared_ptr<FakeUsbBackend> m_bus;
    // The device's number on m_bus, known only once choosingThePendantOpensItAndShowsThePosition
    // has plugged it in. send() delivers to it, so no case before that one can send reports.
    int m_pendant = 0;
    // Feed and axis switch positions the reports carry.
    int m_feed = FEED_P30;
    int m_axis = AXIS_X;

    // One report, taken in, its signals and actions delivered.
    bool send(const QByteArray &bytes)
    {
        // Counted before the delivery: a delivered report uses up the waiting read, and the next
        // read being submitted is the sign that the report was taken in. Counted afterwards, a
        // quick resubmission would be missed.
        const int reads = m_bus->count("submit bulk in");
        if (!QTest::qWaitFor([this] { return m_bus->inFlight() > 0; })
            || !m_bus->deliver(m_pendant, bytes))
            return false;
        if (!QTest::qWaitFor([&] { return m_bus->count("submit bulk in") == reads + 1; }))
            return false;
        // What the report set off may still be queued for this thread; callers compare the noted
        // calls straight after send().
        support::runOneTurn();
        return true;
    }
    bool keys(int key1, int key2 = 0) { return send(report(key1, key2, m_feed, m_axis, 0)); }
    // Press and release of one key or a chord, as the pendant reports it.
    bool tap(int key1, int key2 = 0)
    {
        // A chord goes down and up one key at a time: tap(12, 4) sends 12, then 12 with 4, then
        // 12, then none. A single key sends itself and then none. The first report that fails ends
        // the sequence.
        return keys(key1) && (key2 == 0 || keys(key1, key2)) && (key2 == 0 || keys(key1))
            && keys(0);
    }
    bool wheel(int ticks) { return send(report(0, 0, m_feed, m_axis, ticks)); }
    // The switches move first: a report takes the wheel before the switches.
    bool switches(int feed, int axis)
    {
        // Kept for all later reports, so a case that moves the switches has to put them back to
        // FEED_P30 and AXIS_X for the next one.
        m_feed = feed;
        m_axis = axis;
        return send(report(0, 0, m_feed, m_axis, 0));
    }

    // The jog lines the board received since the last look.
    QList<QByteArray> jogLines()
    {
        // Lines of other kinds are read and dropped too. Cases call linesUntilMarker() first to
        // get rid of what earlier cases left.
        QList<QByteArray> jogs;
        for (const QByteArray &line : m_board->linesUntilMarker()) {
            if (line.startsWith("$J="))
                jogs << line;
        }
        return jogs;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(Application::instance()->mainWindow());
        // Exactly one bus shows that the application's hub has started and that no other hub has
        // taken the first place.
        QTRY_COMPARE(int(buses.size()), 1);
        m_bus = buses.front();
        // The largest rates differ per axis, so that a jog made with the wrong axis's rate shows.
        // No fourth axis is given, which the A axis case needs.
        m_board = std::make_unique<PanelBoard>(QList<QByteArray> { "$110=1000.000", "$111=2000.000",
            "$112=500.000", "$130=300.000", "$131=300.000", "$132=100.000" });
        QVERIFY(m_board->connect());
        m_functions = std::make_unique<RecordingControlFunctions>(Managers::controlFunctions());
        Managers::remoteControl()->setControlFunctions(m_functions.get());
    }

    // Only the noted calls are cleared before each case. Board lines and sent packets stay, and a
    // case that counts them clears them itself.
    void init()
    {
        m_functions->calls.clear();
        m_functions->jog.jogs.clear();
    }

    // Start-up with a stored choice, on hubs of their own.
    void unknownChoiceIsClearedAndNothingOpens()
    {
        // Stored before the hub is made, because the hub takes up the choice as it starts.
        choice().setValue(QStringLiteral("Foo"));
        remote_control::RemoteControl hub;
        QTRY_COMPARE(int(buses.size()), 2);
        QTRY_COMPARE(hub.selectedDevice(), QString());
        QCOMPARE(choice().value(), QString());
        const std::shared_ptr<FakeUsbBackend> bus = buses.back();
        bus->plug(pendantVendor, pendantProduct);
        QSignalSpy updated(&hub, &remote_control::RemoteControl::devicesUpdated);
        hub.refresh();
        QTRY_COMPARE(hub.deviceNames(), QStringList { pendantName });
        // The pendant is listed but left closed, as no choice is left that names it.
        QCOMPARE(bus->count("open 1"), 0);
    }

    void knownChoiceWaitsForThePendant()
    {
        choice().setValue(pendantName);
        remote_control::RemoteControl hub;
        QSignalSpy updated(&hub, &remote_control::RemoteControl::devicesUpdated);
        QTRY_COMPARE(int(buses.size()), 3);
        // The first update comes with an empty list; unlike an unknown name, the choice of an
        // absent pendant is kept.
        QTRY_COMPARE(updated.count(), 1);
        QCOMPARE(hub.deviceNames(), QStringList {});
        QCOMPARE(hub.selectedDevice(), pendantName);

        const std::shared_ptr<FakeUsbBackend> bus = buses.back();
        bus->plug(pendantVendor, pendantProduct);
        // No refresh is asked for here: plugging in the chosen pendant is enough to have it opened
        // and claimed.
        QTRY_COMPARE(bus->count("claimInterface 0"), 1);
        bus->plug(pendantVendor, pendantProduct);
        hub.refresh();
        QTRY_COMPARE(hub.deviceNames(), (QStringList { pendantName, pendantName }));
        // Of two pendants with the same name only the first is opened.
        QCOMPARE(bus->count("open 2"), 0);

        // The same name again changes nothing; none closes every pendant.
        hub.setSelectedDevice(pendantName);
        hub.refresh();
        // Waiting for the third update makes sure the refresh has been carried out before the
        // opens and closes are counted.
        QTRY_COMPARE(updated.count(), 3);
        QCOMPARE(bus->count("open 1"), 1);
        QCOMPARE(bus->count("close 1"), 0);
        hub.setSelectedDevice(QStringLiteral("xhc whb04b"));
        QCOMPARE(choice().value(), QString());
        QTRY_COMPARE(bus->count("close 1"), 1);
    }

    // The application's hub from here on.
    void choosingThePendantOpensItAndShowsThePosition()
    {
        // Set before the pendant is chosen, so that the first packet already carries known
        // coordinates.
        m_board->position = "12.500,-0.250,100.000";
        QVERIFY(m_board->waitReports(2));
        m_pendant = m_bus->plug(pendantVendor, pendantProduct);
        Managers::remoteControl()->setSelectedDevice(pendantName);
        QCOMPARE(choice().value(), pendantName);
        // Plugging it in shows the coordinates at once.
        QTRY_COMPARE(m_bus->sent().size(), 3);
        const QByteArray setup = "2109060300000800";
        QCOMPARE(m_bus->sent().at(0).toHex(), QByteArray(setup + "06fefd0d000c0088"));
        QCOMPARE(m_bus->sent().at(1).toHex(), QByteArray(setup + "06130000c4896400"));
        QCOMPARE(m_bus->sent().at(2).toHex(), QByteArray(setup + "0600000000000000"));
        // The axis switch's first report asks for one more packet.
        QVERIFY(switches(FEED_P30, AXIS_X));
        QTRY_COMPARE(m_bus->sent().size(), 6);
    }

    void everyPositionChangeSendsOnePacket()
    {
        QSignalSpy changed(Managers::workPosition(), &controller::WorkPosition::changed);
        m_bus->clearSent();
        m_board->position = "1.000,2.000,3.000";
        QTRY_VERIFY(changed.count() >= 1);
        QVERIFY(m_board->waitReports(3));
        // Measured against the signal and not a fixed number. The further reports awaited above
        // repeat the same position.
        QTRY_COMPARE(m_bus->sent().size(), 3 * changed.count());
        QCOMPARE(m_bus->sent().at(0).toHex(),
            QByteArray("2109060300000800"
                       "06fefd0d00010000"));
    }

    void stepJogRunsAtTheAxisMaximumRate()
    {
        m_board->linesUntilMarker();
        QVERIFY(wheel(-3));
        // Three ticks backwards become a distance of -3, at the 1000 the board gave for X as $110.
        QCOMPARE(m_functions->jog.jogs, QStringList { "stepJog X -3 1000" });
        const QList<QByteArray> jogs = jogLines();
        QCOMPARE(jogs.size(), 1);
        QVERIFY2(jogs.first().contains("X-3"), jogs.first().constData());
    }

    void continuousJogEndsAfterTheWheelStops()
    {
        QVERIFY(tap(KEY_CONTINUOUS));
        QVERIFY(switches(FEED_P10, AXIS_Y));
        QVERIFY(wheel(5));
        QCOMPARE(m_functions->jog.jogs, QStringList { "continuousJogStart Y 240" });
        // No report follows the wheel's, so the stop has to come from time passing alone.
        QTRY_COMPARE(m_functions->jog.jogs,
            (QStringList { "continuousJogStart Y 240", "continuousJogStop Y 240" }));
        // Back to step mode and the usual switches, as the next cases use the same pendant.
        QVERIFY(tap(KEY_STEP));
        QVERIFY(switches(FEED_P30, AXIS_X));
    }

    void jogOfAnAxisTheBoardLacksIsDropped()
    {
        support::MessageLog log;
        m_board->linesUntilMarker();
        QVERIFY(switches(FEED_P30, AXIS_A));
        QVERIFY(wheel(1));
        QVERIFY(wheel(2));
        // Moved back before the comparisons, since a failing one leaves the case at once and the
        // next would start on the A axis.
        QVERIFY(switches(FEED_P30, AXIS_X));
        QCOMPARE(m_functions->jog.jogs.join(", "), QString());
        // Two wheel reports, one warning: a repeated jog on the missing axis is not reported
        // again.
        QCOMPARE(log.warnings().filter(QStringLiteral("[rc]")).size(), 1);
        QCOMPARE(jogLines(), QList<QByteArray> {});
    }

    void keysCallTheMachineOperations()
    {
        AOverridingValue *feed = Managers::overriding()->feed();
        feed->setValue(100);
        // The chord raises the feed override from 100 to 110. It must not count as the macro key
        // alone, or "toggleMacro 0" would lead the calls compared below.
        QVERIFY(tap(KEY_FN, KEY_MACRO1));
        QCOMPARE(feed->value(), 110);
        QVERIFY(tap(KEY_START));
        QVERIFY(tap(KEY_MACRO10));
        QVERIFY(tap(KEY_RESET));
        QCOMPARE(m_functions->calls, (QStringList { "startOrContinue", "toggleMacro 9", "reset" }));
        feed->setValue(100);
    }

    void idleReportForgetsTheHeldModifier()
    {
        m_board->linesUntilMarker();
        QVERIFY(keys(KEY_FN));
        // Sent while Fn is still held: both key bytes are 0 and byte 1 is set, a form report()
        // cannot build. The macro key after it must act alone, as "toggleMacro 4", and not as a
        // chord with Fn.
        QVERIFY(send(hex("0410000000100000")));
        QVERIFY(keys(KEY_MACRO5));
        QVERIFY(keys(0));
        QCOMPARE(m_functions->calls, QStringList { "toggleMacro 4" });
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray> {});
    }

    // The last case: the application quits.
    void quitStopsTheDisplayAndJoinsTheThreads()
    {
        // Emitted by name without ending the event loop, so the board can go on reporting below.
        // The call returns after directly connected slots have run, which is why the bus is
        // compared without waiting.
        QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
        QCOMPARE(m_bus->count(QStringLiteral("close %1").arg(m_pendant)), 1);
        QCOMPARE(m_bus->calls().constLast(), QStringLiteral("exit"));
        QCOMPARE(m_bus->misuse(), QStringList {});
        // From here a new position reaches the station as before, but no packet may follow it to
        // the closed pendant.
        m_bus->clearSent();
        m_board->position = "5.000,5.000,5.000";
        QVERIFY(m_board->waitReports(3));
        support::runOneTurn();
        QCOMPARE(m_bus->sent(), QList<QByteArray> {});
    }
};

int main(int argc, char *argv[])
{
    // Has to be set before the application starts, whose hub takes the first bus. The list shares
    // ownership, so a bus can still be examined after its hub has let it go.
    remote_control::UsbBackend::setFactory([] {
        buses.push_back(std::make_shared<FakeUsbBackend>());
        return buses.back();
    });
    const int result = runInApplication<TestRemoteControl>(argc, argv);
    remote_control::UsbBackend::setFactory({});
    return result;
}

#include "tst_remotecontrol.moc"
