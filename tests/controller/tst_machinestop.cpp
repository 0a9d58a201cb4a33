#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/executors/machinestop.h"
#include "controller/machineaccount.h"
#include "controller/sendqueue.h"
#include "controller/status/cncstatus.h"
#include "support/controllerlink.h"
#include "support/fakemachine.h"
#include "support/identificationtimings.h"
#include "support/sessionstart.h"
#include "support/waitbound.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace controller;
using support::FakeMachine;

namespace {

constexpr char feedHold = '!';
constexpr char cycleStart = '~';
constexpr char boardStop = '\x19';
constexpr char softReset = '\x18';

// The station's poll in these cases; the silence is two seconds of it.
constexpr int pollMs = 20;

// A controller linked to the fake machine over loopback TCP, its session
// open (the board) or its identification refused (plain GRBL behind the
// station's framing), the machine at rest and reported. The axes brake from
// 3000 mm/min for acceleration / 50 s, the board's stop delay one second
// more.
struct StopRig
{
    support::FakeController peer;
    FakeMachine machine;
    Controller controller;

    StopRig(FakeMachine::Kind kind, double acceleration)
        : machine(peer, kind)
    {
        setAcceleration(acceleration);
        controller.setStatusPollInterval(pollMs);
        controller.setReadTimings(support::identificationTimings(kind));
    }

    // The machine's own settings, which the board lists when asked and the
    // fake brakes by: a change after the session start is one the station
    // has not read.
    void setAcceleration(double acceleration)
    {
        const QByteArray rate = "=3000";
        const QByteArray accel = "=" + QByteArray::number(acceleration);
        machine.script.answers.insert("$$",
            { "$110" + rate, "$111" + rate, "$112" + rate, "$120" + accel, "$121" + accel,
                "$122" + accel, "ok" });
    }

    bool open()
    {
        const bool ready = support::openLink(
            &controller, peer.listenTcp(), machine.kind() == FakeMachine::Kind::Board, &peer);
        return ready
            && QTest::qWaitFor(
                [this] { return status()->isIdle() && isAnswered(); }, support::waitBoundMs);
    }

    CncStatus *status() const { return controller.status.object(); }
    SendQueue *queue() const { return dynamic_cast<SendQueue *>(controller.sendQueue.object()); }
    bool isAnswered() const
    {
        return queue()->sentCount() == 0 && queue()->queuedCount(nullptr) == 0;
    }
    void write(char byte) { controller.connection->writeByte(byte); }

    // A move of the station's, once the machine runs it.
    bool move(const QByteArray &line)
    {
        controller.send(QString::fromLatin1(line));
        return QTest::qWaitFor(
            [this] { return machine.state() == "Run" && status()->isRun(); }, support::waitBoundMs);
    }

    // Waits until the station has polled for this long, by its own ticks.
    bool pollFor(int ms)
    {
        const quint64 from = status()->pollCount();
        return QTest::qWaitFor([&] { return status()->pollCount() > from + quint64(ms / pollMs); },
            support::waitBoundMs);
    }

    // The real-time bytes since the last clear, polls left out.
    QByteArray stopBytes() const { return QByteArray(peer.realtimeBytes()).replace('?', ""); }
    // The same, as hex, once polls written after them have come too.
    QString settledStopBytes()
    {
        peer.waitPolls(3);
        return QString::fromLatin1(stopBytes().toHex(' '));
    }
};

// Asks for a stop and is told its end.
class Asker : public QObject
{
public:
    void stop(Controller *controller)
    {
        stopMachine(
            controller, this, [] { return true; }, [this] { ++stopped; });
    }
    int stopped = 0;
};

// When each byte first reached the machine, from the moment this was made.
class ByteTimes : public QObject
{
public:
    explicit ByteTimes(support::FakeController &peer)
    {
        m_clock.start();
        connect(&peer, &support::FakeController::realtimeReceived, this, [this](char byte) {
            if (!m_at.contains(byte))
                m_at.insert(byte, m_clock.elapsed());
        });
    }
    // -1 when the byte has not come.
    qint64 at(char byte) const { return m_at.value(byte, -1); }

private:
    QElapsedTimer m_clock;
    QHash<char, qint64> m_at;
};

QString hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ')); }

// A case's rows: the board, and plain GRBL behind the station's framing.
void boardAndPlainRows()
{
    QTest::addColumn<bool>("board");
    QTest::newRow("board") << true;
    QTest::newRow("plain GRBL") << false;
}

} // namespace

// The one stop on the wire of a controller, against the fake machine: what
// it sends, and when, where the machine's state is known, where it is not,
// and where a homing cycle runs; one stop to a link, and none that outlasts
// its link's session. The rig's session comes also to a board that answers
// late.
class TestMachineStop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aLateIdentificationAnswerCostsOneAttempt();
    void anUnseenMachineBrakesOnItsOwn_data();
    void anUnseenMachineBrakesOnItsOwn();
    void theBoardStopByteKeepsItsDelayOnSilence();
    void aStopThatLostSightEndsOnRestSeenAgain();
    void aRestSeenBeforeASilenceIsNoRest();
    void theRestWaitFollowsTheReportsThatComeBack();
    void anOldIdleAfterAMovesAnswerIsNoRest_data();
    void anOldIdleAfterAMovesAnswerIsNoRest();
    void aCycleStartMakesAHeldMachineUnknown();
    void aStopDuringAPauseWaitsForItsBraking_data();
    void aStopDuringAPauseWaitsForItsBraking();
    void aHoldUnderWayIsNeverReset();
    void aStopDuringHomingCutsIt_data();
    void aStopDuringHomingCutsIt();
    void aHomingLineWaitsForTheMachineAtRest();
    void oneStopRunsOnALink();
    void aStopSendsNothingAfterItsEnd();
    void aStopEndsBeforeTheNextSession();
};

void TestMachineStop::anUnseenMachineBrakesOnItsOwn_data()
{
    QTest::addColumn<bool>("board");
    QTest::addColumn<bool>("reportsBack");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain GRBL, reports silent") << false << false << QByteArray("!\x84");
    QTest::newRow("plain GRBL, reports back after the hold")
        << false << true << QByteArray("!\x84\x18");
    QTest::newRow("board, reports silent") << true << false << QByteArray("!\x19");
    QTest::newRow("board, reports back after the hold") << true << true << QByteArray("!\x19");
}

// Reports that fell silent after an Idle, and a move of another sender with
// the spindle on: the last report says nothing of now, and nothing says how
// long the machine brakes (here five seconds from 3000 mm/min, while the
// board's settings promise one). The stop holds; plain GRBL, whose settings
// the station does not read, gets the safety door, which brakes it on its
// own and switches its spindle off; the board its stop byte after the stop
// delay. Reports that come back are read: no stop byte and no soft reset
// while they show the machine braking. Without them the stop ends with the
// machine's state unknown, and the operator is told what went out.
void TestMachineStop::anUnseenMachineBrakesOnItsOwn()
{
    QFETCH(bool, board);
    QFETCH(bool, reportsBack);
    QFETCH(QByteArray, bytes);
    StopRig rig(board ? FakeMachine::Kind::Board : FakeMachine::Kind::PlainGrbl, 50);
    QVERIFY(rig.open());
    rig.setAcceleration(10);
    rig.machine.setReportsHeld(true);
    QTRY_VERIFY_WITH_TIMEOUT(rig.status()->isSilent(), support::waitBoundMs);
    rig.machine.runForeignLine("M3 S1000 G0 X150");
    QCOMPARE(rig.machine.state(), QByteArray("Run"));
    rig.peer.clearReceived();
    QSignalSpy unknown(&rig.controller, &Controller::stopStateUnknown);
    QHash<char, QByteArray> stateAt;
    QObject::connect(
        &rig.peer, &support::FakeController::realtimeReceived, &rig.peer, [&](char byte) {
            if (reportsBack && byte == feedHold)
                rig.machine.setReportsHeld(false);
            if (!stateAt.contains(byte))
                stateAt.insert(byte, rig.machine.state());
        });
    Asker asker;
    asker.stop(&rig.controller);
    QTRY_COMPARE_WITH_TIMEOUT(asker.stopped, 1, support::waitBoundMs);

    QCOMPARE(rig.settledStopBytes(), hex(bytes));
    QCOMPARE(rig.machine.resetsInMotion(), 0);
    // The premise: the machine braked for longer than the board's stop
    // delay and its margin.
    QTRY_VERIFY2_WITH_TIMEOUT(
        rig.machine.isAtRestAndOff(), rig.machine.statusReport().constData(), support::waitBoundMs);
    QVERIFY2(
        rig.machine.lastHaltMs() > stopDelayMs(rig.controller.config.object()) + stopSettleMarginMs,
        qPrintable(QString::number(rig.machine.lastHaltMs())));
    if (reportsBack) {
        // Seen at rest before the last byte went.
        const QByteArray state = stateAt.value(bytes.back());
        const QList<QByteArray> rest { "Idle", "Hold:0", "Door:0", "Door:1" };
        QVERIFY2(rest.contains(state), state.constData());
        QCOMPARE(unknown.count(), 0);
    } else {
        QCOMPARE(unknown.count(), 1);
        QCOMPARE(hex(unknown.at(0).at(0).toByteArray()), hex(bytes));
    }
}

// A board whose reports fell silent gets its stop byte no sooner than the
// stop delay after the hold, as one that reports.
void TestMachineStop::theBoardStopByteKeepsItsDelayOnSilence()
{
    StopRig rig(FakeMachine::Kind::Board, 200);
    QVERIFY(rig.open());
    rig.machine.setReportsHeld(true);
    QTRY_VERIFY_WITH_TIMEOUT(rig.status()->isSilent(), support::waitBoundMs);
    rig.peer.clearReceived();
    ByteTimes times(rig.peer);
    Asker asker;
    asker.stop(&rig.controller);
    QTRY_COMPARE_WITH_TIMEOUT(asker.stopped, 1, support::waitBoundMs);

    QCOMPARE(rig.settledStopBytes(), hex("!\x19"));
    QVERIFY2(times.at(boardStop) - times.at(feedHold)
            >= stopDelayMs(rig.controller.config.object()) * 3 / 4,
        qPrintable(QString::number(times.at(boardStop) - times.at(feedHold))));
}

// A board silent through its stop, whose reports come back after the stop
// byte: one report at rest may have been made before the stop took; the
// stop ends once reports a poll apart show the machine at rest.
void TestMachineStop::aStopThatLostSightEndsOnRestSeenAgain()
{
    StopRig rig(FakeMachine::Kind::Board, 200);
    QVERIFY(rig.open());
    rig.machine.setReportsHeld(true);
    QTRY_VERIFY_WITH_TIMEOUT(rig.status()->isSilent(), support::waitBoundMs);
    rig.peer.clearReceived();
    int reportsBack = 0;
    QObject::connect(rig.status(), &CncStatus::reported, &rig.peer, [&] { ++reportsBack; });
    QObject::connect(
        &rig.peer, &support::FakeController::realtimeReceived, &rig.peer, [&](char byte) {
            if (byte == boardStop)
                rig.machine.setReportsHeld(false);
        });
    int reportsAtEnd = -1;
    QObject asker;
    stopMachine(
        &rig.controller, &asker, [] { return true; }, [&] { reportsAtEnd = reportsBack; });
    QTRY_VERIFY_WITH_TIMEOUT(reportsAtEnd >= 0, support::waitBoundMs);
    QCOMPARE(rig.settledStopBytes(), hex("!\x19"));
    QVERIFY2(reportsAtEnd >= 2, qPrintable(QString::number(reportsAtEnd)));
}

// A stop that saw the machine at rest and then lost sight of it before its
// end knows nothing of the machine now: it ends with its state unknown.
void TestMachineStop::aRestSeenBeforeASilenceIsNoRest()
{
    StopRig rig(FakeMachine::Kind::Board, 200);
    QVERIFY(rig.open());
    QVERIFY(rig.move("G0 X100"));
    rig.peer.clearReceived();
    // Silent from the second report of rest after the hold on, before the
    // stop byte.
    int restReports = 0;
    QObject::connect(rig.status(), &CncStatus::reported, &rig.peer, [&] {
        if (rig.status()->isHold0() && ++restReports == 2)
            rig.machine.setReportsHeld(true);
    });
    QSignalSpy unknown(&rig.controller, &Controller::stopStateUnknown);
    Asker asker;
    asker.stop(&rig.controller);
    QTRY_COMPARE_WITH_TIMEOUT(asker.stopped, 1, support::waitBoundMs);
    // The hold and the stop byte again when the reports fell silent.
    QCOMPARE(rig.settledStopBytes(), hex("!\x19!\x19"));
    QVERIFY(restReports >= 2);
    QCOMPARE(unknown.count(), 1);
    QCOMPARE(unknown.at(0).at(1).toString(), QString());
}

// Plain GRBL stopped in a silence, its reports back a little before the
// stop's wait for rest runs out: one report of the door's hold at rest, the
// one a poll later after the wait's end. The wait follows the reports: the
// soft reset goes once they show the machine at rest, and the stop ends at
// rest, not with the machine's state unknown.
void TestMachineStop::theRestWaitFollowsTheReportsThatComeBack()
{
    StopRig rig(FakeMachine::Kind::PlainGrbl, 200);
    QVERIFY(rig.open());
    rig.machine.setReportsHeld(true);
    QTRY_VERIFY_WITH_TIMEOUT(rig.status()->isSilent(), support::waitBoundMs);
    rig.peer.clearReceived();
    bool oneReport = false;
    QObject::connect(
        &rig.peer, &support::FakeController::realtimeReceived, &rig.peer, [&](char byte) {
            if (byte == char(0x84)) {
                QTimer::singleShot(stopRestWaitMs - 800, &rig.peer, [&] {
                    oneReport = true;
                    rig.machine.setReportsHeld(false);
                });
                QTimer::singleShot(
                    stopRestWaitMs + 600, &rig.peer, [&] { rig.machine.setReportsHeld(false); });
            } else if (byte == '?' && oneReport) {
                // After the machine's own answer to this poll.
                oneReport = false;
                rig.machine.setReportsHeld(true);
            }
        });
    QSignalSpy unknown(&rig.controller, &Controller::stopStateUnknown);
    Asker asker;
    asker.stop(&rig.controller);
    QTRY_COMPARE_WITH_TIMEOUT(asker.stopped, 1, support::waitBoundMs);
    QCOMPARE(rig.settledStopBytes(), hex("!\x84\x18"));
    QCOMPARE(unknown.count(), 0);
    QCOMPARE(rig.machine.resetsInMotion(), 0);
}

// A busy board answers the first "$458" after the station gave up on it: the
// station asks once more and the session comes, the late answer taken for
// neither query.
void TestMachineStop::aLateIdentificationAnswerCostsOneAttempt()
{
    StopRig rig(FakeMachine::Kind::Board, 500);
    support::BoardScript &script = rig.machine.script;
    const support::BoardScript::Reply serialNumber = script.answers.value("$458");
    script.silence("$458");
    std::optional<support::FakeController::Line> first;
    bool answeredLate = false;
    QObject::connect(&rig.peer, &support::FakeController::lineReceived, &rig.peer,
        [&](const support::FakeController::Line &line) {
            if (line.text != "$458")
                return;
            if (first)
                script.answers.insert("$458", serialNumber);
            else
                first = line;
        });
    // Answered once the station no longer waits for it.
    QObject::connect(
        &rig.peer, &support::FakeController::realtimeReceived, &rig.peer, [&](char byte) {
            if (byte != '?' || !first || answeredLate || rig.queue()->sentCount() > 0)
                return;
            answeredLate = true;
            for (const QByteArray &reply : serialNumber)
                rig.peer.reply(*first, reply);
        });

    QVERIFY(rig.open());
    QVERIFY(answeredLate);
    const QList<QByteArray> sessionLines { "$458", "$458", "$459", "$I", "$$" };
    QCOMPARE(rig.peer.lineTexts().mid(0, sessionLines.size()), sessionLines);
}

void TestMachineStop::anOldIdleAfterAMovesAnswerIsNoRest_data() { boardAndPlainRows(); }

// GRBL may answer a move and then report its state from before the move's
// cycle: a stop right after that old Idle treats the machine as moving. It
// holds, and the stop byte waits for the stop delay (the board) or for
// reports a poll period apart of the settled hold (plain GRBL's reset). A
// second of braking and of stop delay shows either wait.
void TestMachineStop::anOldIdleAfterAMovesAnswerIsNoRest()
{
    QFETCH(bool, board);
    StopRig rig(board ? FakeMachine::Kind::Board : FakeMachine::Kind::PlainGrbl, 50);
    QVERIFY(rig.open());
    rig.peer.clearReceived();
    ByteTimes times(rig.peer);
    rig.machine.reportOldStateAfterNextMove();
    Asker asker;
    bool busy = false;
    const command::TCommand move = rig.controller.send(QStringLiteral("G0 X200"));
    // The first report after the answer: the old Idle.
    QMetaObject::Connection atOldIdle;
    atOldIdle = connect(rig.status(), &CncStatus::reported, &asker, [&] {
        if (!move->isOk())
            return;
        disconnect(atOldIdle);
        QVERIFY(rig.status()->isIdle());
        busy = controller::MachineAccount(&rig.controller).needsStop();
        asker.stop(&rig.controller);
    });
    QTRY_COMPARE_WITH_TIMEOUT(asker.stopped, 1, support::waitBoundMs);

    QVERIFY(busy);
    QCOMPARE(rig.settledStopBytes(), hex(QByteArray("!") + (board ? boardStop : softReset)));
    QCOMPARE(rig.machine.resetsInMotion(), 0);
    QVERIFY2(rig.machine.isAtRestAndOff(), rig.machine.statusReport().constData());
    if (board)
        QVERIFY(times.at(boardStop) - times.at(feedHold)
            >= stopDelayMs(rig.controller.config.object()) * 3 / 4);
}

// Plain GRBL held at Hold:0 and a cycle start: the report of Hold:0 is no
// rest any more. A stop within one poll holds again and resets only once
// reports show the hold settled, never into the starting cycle.
void TestMachineStop::aCycleStartMakesAHeldMachineUnknown()
{
    StopRig rig(FakeMachine::Kind::PlainGrbl, 200);
    QVERIFY(rig.open());
    QVERIFY(rig.move("G0 X500"));
    rig.write(feedHold);
    QTRY_VERIFY_WITH_TIMEOUT(
        rig.machine.state() == "Hold:0" && rig.status()->isHold0(), support::waitBoundMs);
    rig.peer.clearReceived();
    Asker asker;
    rig.write(cycleStart);
    asker.stop(&rig.controller);
    QTRY_COMPARE_WITH_TIMEOUT(asker.stopped, 1, support::waitBoundMs);

    QCOMPARE(rig.settledStopBytes(), hex("~!\x18"));
    QCOMPARE(rig.machine.resetsInMotion(), 0);
    QVERIFY2(rig.machine.isAtRestAndOff(), rig.machine.statusReport().constData());
}

void TestMachineStop::aStopDuringAPauseWaitsForItsBraking_data() { boardAndPlainRows(); }

// A stop that begins while a pause brakes (Hold:1, its rate falling) sends
// its stop byte no sooner than the board's stop delay, and plain GRBL's
// reset only once the hold settled: the machine ends at rest, never reset
// in motion.
void TestMachineStop::aStopDuringAPauseWaitsForItsBraking()
{
    QFETCH(bool, board);
    // Braking for three seconds from the G0's 3000 mm/min.
    StopRig rig(board ? FakeMachine::Kind::Board : FakeMachine::Kind::PlainGrbl, 50.0 / 3);
    QVERIFY(rig.open());
    QVERIFY(rig.move("G0 X500"));
    rig.write(feedHold);
    QTRY_VERIFY_WITH_TIMEOUT(rig.status()->isHold1(), support::waitBoundMs);
    rig.peer.clearReceived();
    ByteTimes times(rig.peer);
    Asker asker;
    asker.stop(&rig.controller);
    QTRY_COMPARE_WITH_TIMEOUT(asker.stopped, 1, support::waitBoundMs);

    const char stop = board ? boardStop : softReset;
    QCOMPARE(rig.settledStopBytes(), hex(QByteArray("!") + stop));
    QCOMPARE(rig.machine.resetsInMotion(), 0);
    QVERIFY2(rig.machine.isAtRestAndOff(), rig.machine.statusReport().constData());
    if (board)
        QVERIFY(times.at(boardStop) >= stopDelayMs(rig.controller.config.object()) * 3 / 4);
}

// A controller that reports its hold under way (Hold:1) at rate 0, far past
// the time its axes need to stop: the hold has taken, and the machine is
// braking as far as the station can tell. Its stop byte waits, and no soft
// reset goes, until the reports show the hold settled.
void TestMachineStop::aHoldUnderWayIsNeverReset()
{
    support::ControllerLink link;
    link.state = "Hold:1";
    link.extraFields = "|FS:0,0";
    QVERIFY(link.open());
    Asker asker;
    asker.stop(&link.controller);
    // Past the look at whether the hold took and a second one, counted in
    // the station's polls.
    const int pastTheLooks = stopDelayMs(link.controller.config.object()) + 4 * stopSettleMarginMs;
    const quint64 from = link.status()->pollCount();
    QVERIFY(QTest::qWaitFor(
        [&] { return link.status()->pollCount() > from + quint64(pastTheLooks / 10); },
        support::waitBoundMs));
    QCOMPARE(asker.stopped, 0);
    QCOMPARE(hex(QByteArray(link.peer.realtimeBytes()).replace('?', "")), hex("!"));

    QVERIFY(link.report("Hold:0"));
    QTRY_COMPARE_WITH_TIMEOUT(asker.stopped, 1, support::waitBoundMs);
    QCOMPARE(hex(QByteArray(link.peer.realtimeBytes()).replace('?', "")), hex("!\x19"));
}

void TestMachineStop::aStopDuringHomingCutsIt_data() { boardAndPlainRows(); }

// GRBL homes without reports and ignores the feed hold meanwhile: a stop
// during the station's homing cycle sends the soft reset at once, which cuts
// the cycle, and says so; the line the operator sent after "$H" never runs.
void TestMachineStop::aStopDuringHomingCutsIt()
{
    QFETCH(bool, board);
    StopRig rig(board ? FakeMachine::Kind::Board : FakeMachine::Kind::PlainGrbl, 200);
    rig.machine.setHomingMs(600000);
    QVERIFY(rig.open());
    rig.controller.send(QStringLiteral("$H"));
    QTRY_VERIFY_WITH_TIMEOUT(
        rig.machine.isHoming() && rig.status()->isHome(), support::waitBoundMs);
    // Long enough to have fallen silent, had the homing been taken for it.
    QVERIFY(rig.pollFor(2 * CncStatus::silenceMs(pollMs)));
    QVERIFY(!rig.status()->isSilent());
    // A move meanwhile is refused for the homing, not kept to run after it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    const command::TCommand refused = rig.controller.send(QStringLiteral("G0 X5"));
    QTRY_VERIFY(refused->isError());
    QVERIFY2(refused->responseText().contains(QLatin1String("homing cycle")),
        qPrintable(refused->responseText()));
    QVERIFY(!refused->isSent());

    rig.peer.clearReceived();
    QSignalSpy cut(&rig.controller, &Controller::homingCut);
    Asker asker;
    asker.stop(&rig.controller);
    QTRY_COMPARE_WITH_TIMEOUT(asker.stopped, 1, support::waitBoundMs);

    QCOMPARE(rig.settledStopBytes(), hex("\x18"));
    QCOMPARE(cut.count(), 1);
    QCOMPARE(rig.machine.homingsCut(), 1);
    QTRY_VERIFY(rig.status()->isAlarm());
    QCOMPARE(rig.machine.x(), 0.0);
}

// A homing line behind moves the controller has not read yet waits in the
// station: GRBL would leave it unread behind its full planner, then refuse
// it while the machine runs. While the reports say Run it is no homing, and
// a stop is the ordinary one: the hold first, never the reset that cuts a
// homing cycle. At rest after the moves it goes, and the machine homes.
void TestMachineStop::aHomingLineWaitsForTheMachineAtRest()
{
    StopRig rig(FakeMachine::Kind::Board, 200);
    rig.machine.setPlannerBlocks(2);
    rig.machine.setHomingMs(600000);
    QVERIFY(rig.open());
    // Ten seconds each.
    for (int i = 0; i < 3; ++i)
        rig.controller.send(QStringLiteral("G91 G1 X1 F6"));
    const command::TCommand homing = rig.controller.send(QStringLiteral("$H"));
    QTRY_VERIFY_WITH_TIMEOUT(rig.status()->isRun(), support::waitBoundMs);
    QVERIFY(rig.pollFor(2 * CncStatus::silenceMs(pollMs)));

    QVERIFY(!rig.status()->isHome());
    QVERIFY(!rig.queue()->isHoming());
    QVERIFY(!rig.peer.lineTexts().contains("$H"));
    QVERIFY(!homing->isSent());
    rig.peer.clearReceived();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    Asker asker;
    asker.stop(&rig.controller);
    QTRY_COMPARE_WITH_TIMEOUT(asker.stopped, 1, support::waitBoundMs);

    QCOMPARE(rig.settledStopBytes(), hex("!\x19"));
    QCOMPARE(rig.machine.resetsInMotion(), 0);
    QCOMPARE(rig.machine.homingsCut(), 0);
    QVERIFY(homing->isError());
    QVERIFY(!rig.peer.lineTexts().contains("$H"));
}

// A second stop asked for while one runs joins it: the hold and the stop
// byte go once, both askers are told the end, and no line that may move the
// machine goes meanwhile.
void TestMachineStop::oneStopRunsOnALink()
{
    StopRig rig(FakeMachine::Kind::PlainGrbl, 50);
    QVERIFY(rig.open());
    QVERIFY(rig.move("G0 X500"));
    rig.peer.clearReceived();
    Asker first;
    Asker second;
    first.stop(&rig.controller);
    second.stop(&rig.controller);
    const bool underWay = isStopUnderWay(&rig.controller);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    const command::TCommand refused = rig.controller.send(QStringLiteral("G0 X10"));
    QTRY_VERIFY_WITH_TIMEOUT(first.stopped == 1 && second.stopped == 1, support::waitBoundMs);

    QCOMPARE(rig.settledStopBytes(), hex("!\x18"));
    QVERIFY(underWay);
    QVERIFY(!isStopUnderWay(&rig.controller));
    QVERIFY(refused->isError());
    QVERIFY2(refused->responseText().contains(QLatin1String("The machine is being stopped")),
        qPrintable(refused->responseText()));
    QVERIFY(!rig.peer.lineTexts().contains("G0 X10"));
    QCOMPARE(rig.machine.resetsInMotion(), 0);
}

// A stop that ended at rest is over: a move started after its end meets
// none of its checks, however soon after it comes.
void TestMachineStop::aStopSendsNothingAfterItsEnd()
{
    StopRig rig(FakeMachine::Kind::Board, 200);
    QVERIFY(rig.open());
    QVERIFY(rig.move("G0 X500"));
    rig.peer.clearReceived();
    Asker asker;
    asker.stop(&rig.controller);
    QTRY_COMPARE_WITH_TIMEOUT(asker.stopped, 1, support::waitBoundMs);
    QVERIFY(rig.move("G0 X100"));
    // Past the look at whether the hold took, counted in the station's polls.
    QVERIFY(rig.pollFor(2 * (stopDelayMs(rig.controller.config.object()) + stopSettleMarginMs)));

    QCOMPARE(rig.settledStopBytes(), hex("!\x19"));
    QCOMPARE(rig.machine.resetsInMotion(), 0);
}

// The operator's reset while a stop waits for its stop byte: the reset has
// stopped the machine, the stop ends with it, and nothing of it reaches the
// session that follows.
void TestMachineStop::aStopEndsBeforeTheNextSession()
{
    StopRig rig(FakeMachine::Kind::Board, 50);
    QVERIFY(rig.open());
    QVERIFY(rig.move("G0 X500"));
    rig.peer.clearReceived();
    Asker asker;
    asker.stop(&rig.controller);
    QTRY_COMPARE(rig.stopBytes(), QByteArray("!"));
    support::SessionStart next(&rig.controller, &rig.peer);
    rig.controller.reset();
    QCOMPARE(asker.stopped, 1);
    QVERIFY(!isStopUnderWay(&rig.controller));
    QVERIFY(next.wait());
    // Past the stop delay, counted in the station's polls.
    QVERIFY(rig.pollFor(2 * stopDelayMs(rig.controller.config.object())));
    QCOMPARE(rig.settledStopBytes(), hex("!\x18"));
}

QTEST_GUILESS_MAIN(TestMachineStop)
#include "tst_machinestop.moc"
