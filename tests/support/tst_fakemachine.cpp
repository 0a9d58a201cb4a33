#include "support/fakemachine.h"
#include "support/waitbound.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QtTest>

using support::FakeMachine;

namespace {

// The station's end of a loopback link to a fake machine: lines and
// real-time bytes go out as written, every line that comes back is kept.
class Wire
{
public:
    explicit Wire(FakeMachine::Kind kind = FakeMachine::Kind::PlainGrbl)
        : machine(peer, kind)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            m_partial += m_socket.readAll();
            for (int end = m_partial.indexOf("\r\n"); end >= 0; end = m_partial.indexOf("\r\n")) {
                m_lines << m_partial.left(end);
                m_partial.remove(0, end + 2);
            }
        });
    }

    bool open()
    {
        m_socket.connectToHost(QHostAddress::LocalHost, peer.listenTcp());
        return m_socket.waitForConnected(support::waitBoundMs)
            && QTest::qWaitFor([this] { return peer.isConnected(); }, support::waitBoundMs);
    }
    void send(const QByteArray &line) { m_socket.write(line + "\n"); }
    void sendByte(char byte) { m_socket.write(QByteArray(1, byte)); }

    // The next line that starts with the prefix, those before it passed
    // over; empty when none comes.
    QByteArray next(const QByteArray &prefix)
    {
        QByteArray found;
        const bool came = QTest::qWaitFor(
            [&] {
                for (; m_read < m_lines.size() && found.isNull(); ++m_read) {
                    if (m_lines.at(m_read).startsWith(prefix))
                        found = m_lines.at(m_read);
                }
                return !found.isNull();
            },
            support::waitBoundMs);
        return came ? found : QByteArray();
    }
    // A report asked for now.
    QByteArray report()
    {
        sendByte('?');
        return next("<");
    }
    // Polls until a report starts with the state.
    QByteArray reportIn(const QByteArray &state)
    {
        QByteArray last;
        const bool came = QTest::qWaitFor(
            [&] { return (last = report()).startsWith("<" + state + "|"); }, support::waitBoundMs);
        return came ? last : QByteArray();
    }
    // Every line but the reports, since the wire opened.
    QList<QByteArray> answers() const
    {
        QList<QByteArray> answers;
        for (const QByteArray &line : m_lines) {
            if (!line.startsWith('<'))
                answers << line;
        }
        return answers;
    }

    support::FakeController peer;
    FakeMachine machine;

private:
    QTcpSocket m_socket;
    QByteArray m_partial;
    QList<QByteArray> m_lines;
    int m_read = 0;
};

const QByteArray unlockMessage = "[MSG:'$H'|'$X' to unlock]";

// The rate field of a report.
double reportedRate(const QByteArray &report)
{
    const int at = report.indexOf("|FS:");
    return at < 0 ? -1 : report.mid(at + 4, report.indexOf(',', at) - at - 4).toDouble();
}

} // namespace

// The fake machine answers as GRBL 1.1h does, bytes and reports read on a
// real link.
class TestFakeMachine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The top rates and the accelerations are the settings the firmware
    // keeps: written to it, or as its "$$" lists them; the move runs at the
    // top rate of its axis, the feed hold brakes from it at the axis's
    // acceleration.
    void runsAndBrakesAtItsSettings_data()
    {
        QTest::addColumn<QList<QByteArray>>("settings");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QByteArray>("move");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("brakingMs");

        const QList<QByteArray> slowX { "$110=3000", "$120=10" };
        QTest::newRow("written") << slowX << true << QByteArray("G0 X600") << 3000.0 << 5000;
        QTest::newRow("listed") << slowX << false << QByteArray("G0 X600") << 3000.0 << 5000;
        QTest::newRow("own axis") << QList<QByteArray> { "$111=600", "$121=50" } << true
                                  << QByteArray("G0 Y100") << 600.0 << 200;
    }
    void runsAndBrakesAtItsSettings()
    {
        QFETCH(QList<QByteArray>, settings);
        QFETCH(bool, written);
        QFETCH(QByteArray, move);
        QFETCH(double, rate);
        QFETCH(int, brakingMs);

        Wire wire;
        if (!written)
            wire.machine.script.answers.insert("$$", settings + QList<QByteArray> { "ok" });
        QVERIFY(wire.open());
        for (const QByteArray &line : settings) {
            if (written) {
                wire.send(line);
                QCOMPARE(wire.next(""), QByteArray("ok"));
            }
        }
        wire.send("$$");
        const QList<QByteArray> before = wire.answers();
        QCOMPARE(wire.next("ok"), QByteArray("ok"));
        for (const QByteArray &line : settings)
            QVERIFY2(wire.answers().mid(before.size()).contains(line), line.constData());

        wire.send(move);
        QCOMPARE(wire.next(""), QByteArray("ok"));
        QCOMPARE(reportedRate(wire.reportIn("Run")), rate);
        wire.sendByte('!');
        QVERIFY(wire.report().startsWith("<Hold:"));
        QCOMPARE(wire.machine.lastHaltMs(), brakingMs);
    }

    // The motion mode and the feed are modal: a line without them moves as
    // the one before it said.
    void keepsTheFeedAndTheMotion_data()
    {
        QTest::addColumn<QByteArray>("move");

        QTest::newRow("feed") << QByteArray("G1 X100");
        QTest::newRow("feed and motion") << QByteArray("X100");
    }
    void keepsTheFeedAndTheMotion()
    {
        QFETCH(QByteArray, move);

        Wire wire;
        QVERIFY(wire.open());
        wire.send("G1 F600");
        wire.send(move);
        QCOMPARE(reportedRate(wire.reportIn("Run")), 600.0);
    }

    // GRBL reads its lines in order: a move that finds the planner full
    // waits inside it, and nothing behind it is read, queries included,
    // until a block ends; then all are answered in order.
    void readsNothingBehindAFullPlanner()
    {
        Wire wire;
        wire.machine.setPlannerBlocks(2);
        QVERIFY(wire.open());
        wire.send("G91 G1 X1 F600");
        for (int i = 0; i < 2; ++i)
            wire.send("G1 X1");
        wire.send("$G");
        wire.send("G1 X1");
        QVERIFY(!wire.next("[GC:").isEmpty());
        QCOMPARE(wire.next(""), QByteArray("ok"));
        QCOMPARE(wire.next(""), QByteArray("ok"));
        QCOMPARE(wire.answers(),
            QList<QByteArray>(
                { "ok", "ok", "ok", "[GC:G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0]", "ok", "ok" }));
    }

    void aLineThatSyncsWaitsForTheMotion_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("the spindle on") << QByteArray("M3 S1000");
        QTest::newRow("the program's end") << QByteArray("M30");
        QTest::newRow("a dwell") << QByteArray("G4 P0");
    }

    // A change of the spindle or the coolant, the program's end and a dwell
    // wait for the motion before them to end, and nothing behind them is
    // read meanwhile.
    void aLineThatSyncsWaitsForTheMotion()
    {
        QFETCH(QByteArray, line);
        Wire wire;
        QVERIFY(wire.open());
        // Three seconds: far more than a report takes on a busy machine.
        wire.send("G1 X30 F600");
        wire.send(line);
        wire.send("$G");
        wire.report();
        QCOMPARE(wire.answers(), QList<QByteArray>({ "ok" }));
        QVERIFY(!wire.machine.isSpindleOn());

        QVERIFY(!wire.next("[GC:").isEmpty());
        QCOMPARE(wire.next(""), QByteArray("ok"));
        QCOMPARE(wire.answers().mid(1, 1), QList<QByteArray>({ "ok" }));
        QCOMPARE(wire.machine.isSpindleOn(), line == "M3 S1000");
    }

    // A soft reset stops the line that waits inside the planner, for room
    // or for the motion before it: GRBL answers it after the alarm; the
    // lines behind it are dropped unread.
    void aResetAnswersTheLineInThePlanner_data()
    {
        QTest::addColumn<int>("blocks");
        QTest::addColumn<QByteArray>("waiting");

        QTest::newRow("for room") << 1 << QByteArray("G1 X200");
        QTest::newRow("for the motion") << 0 << QByteArray("M8");
    }
    void aResetAnswersTheLineInThePlanner()
    {
        QFETCH(int, blocks);
        QFETCH(QByteArray, waiting);

        Wire wire;
        wire.machine.setPlannerBlocks(blocks);
        QVERIFY(wire.open());
        wire.send("G1 X100 F600");
        wire.send(waiting);
        wire.send("$G");
        wire.reportIn("Run");
        wire.sendByte('\x18');
        QCOMPARE(wire.next("Grbl"), wire.machine.script.banner);
        wire.reportIn("Alarm");
        QCOMPARE(wire.answers(),
            QList<QByteArray>(
                { "ok", "ALARM:3", "ok", "", wire.machine.script.banner, unlockMessage }));
        QCOMPARE(wire.machine.linesWaiting(), 0);
        QVERIFY(!wire.machine.isCoolantOn());
    }

    // A settled feed hold, and a jog brought to a stop, read no line: GRBL
    // answers them after the cycle start, or once the jog stands.
    void readsNoLineWhileHeld_data()
    {
        QTest::addColumn<QByteArray>("move");
        QTest::addColumn<char>("stop");
        QTest::addColumn<QByteArray>("held");
        QTest::addColumn<bool>("resumed");

        QTest::newRow("held at rest") << QByteArray() << '!' << QByteArray("Hold:0") << true;
        QTest::newRow("held after braking")
            << QByteArray("G1 X100 F600") << '!' << QByteArray("Hold:0") << true;
        QTest::newRow("jog braking")
            << QByteArray("$J=G91 X100 F600") << char(0x85) << QByteArray("Jog") << false;
    }
    void readsNoLineWhileHeld()
    {
        QFETCH(QByteArray, move);
        QFETCH(char, stop);
        QFETCH(QByteArray, held);
        QFETCH(bool, resumed);

        // Braking for 5 s from the jog's 600 mm/min.
        Wire wire;
        wire.machine.setAcceleration(2);
        QVERIFY(wire.open());
        if (!move.isEmpty()) {
            wire.send(move);
            QCOMPARE(wire.next(""), QByteArray("ok"));
        }
        wire.sendByte(stop);
        if (held == "Hold:0")
            wire.reportIn(held);
        wire.send("$G");
        QVERIFY(wire.report().startsWith("<" + held));
        QCOMPARE(wire.answers().size(), move.isEmpty() ? 0 : 1);

        if (resumed)
            wire.sendByte('~');
        QVERIFY(!wire.next("[GC:").isEmpty());
        QCOMPARE(wire.next(""), QByteArray("ok"));
    }

    // "$H" at rest homes, in the default's instant too: nothing is read and
    // no report comes until it ends, at the home position.
    void homesAtRest()
    {
        Wire wire;
        QVERIFY(wire.open());
        wire.send("G1 X1 F600");
        wire.reportIn("Idle");
        wire.send("$H");
        wire.send("$G");
        wire.sendByte('?');
        QCOMPARE(wire.next(""), QByteArray("ok"));
        QVERIFY(wire.next("").startsWith("[GC:"));
        QCOMPARE(wire.next(""), QByteArray("ok"));
        QVERIFY2(wire.report().startsWith("<Idle|MPos:0.000,"), wire.report().constData());
    }

    // What GRBL refuses in the state it is in.
    void refusesWhatItsStateForbids_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("answer");

        const QByteArray run = "G1 X100 F600";
        const QByteArray jog = "$J=G91 X100 F600";
        QTest::newRow("move while jogging")
            << jog << QByteArray("Jog") << QByteArray("G1 X1") << QByteArray("error:9");
        QTest::newRow("jog while running")
            << run << QByteArray("Run") << jog << QByteArray("error:8");
        QTest::newRow("jog in an alarm")
            << run + "\n\x18" << QByteArray("Alarm") << jog << QByteArray("error:8");
        QTest::newRow("move without a feed")
            << QByteArray() << QByteArray("Idle") << QByteArray("G1 X1") << QByteArray("error:22");
        QTest::newRow("homing while running")
            << run << QByteArray("Run") << QByteArray("$H") << QByteArray("error:8");
        QTest::newRow("homing while jogging")
            << jog << QByteArray("Jog") << QByteArray("$H") << QByteArray("error:8");
        QTest::newRow("homing disabled") << QByteArray("$22=0") << QByteArray("Idle")
                                         << QByteArray("$H") << QByteArray("error:5");
        QTest::newRow("settings listed while running")
            << run << QByteArray("Run") << QByteArray("$$") << QByteArray("error:8");
        QTest::newRow("setting written while running")
            << run << QByteArray("Run") << QByteArray("$110=100") << QByteArray("error:8");
    }
    void refusesWhatItsStateForbids()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, state);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, answer);

        Wire wire;
        QVERIFY(wire.open());
        wire.send(before);
        wire.reportIn(state);
        const int answered = wire.answers().size();
        wire.send(line);
        wire.report();
        QCOMPARE(wire.answers().mid(answered), QList<QByteArray>({ answer }));
    }

    // "$X" unlocks the alarm a reset left, which asked for it.
    void unlocksTheAlarmOfAReset()
    {
        Wire wire;
        QVERIFY(wire.open());
        wire.send("G1 X100 F600");
        wire.reportIn("Run");
        wire.sendByte('\x18');
        QCOMPARE(wire.next("[MSG:"), unlockMessage);
        wire.send("$X");
        QCOMPARE(wire.next(""), QByteArray("[MSG:Caution: Unlocked]"));
        QCOMPARE(wire.next(""), QByteArray("ok"));
        QVERIFY(wire.report().startsWith("<Idle|"));
        wire.send("G1 X1 F600");
        QCOMPARE(wire.next(""), QByteArray("ok"));
    }

    // The safety door (0x84) holds as GRBL does: a run brakes in Door:2, a
    // jog is cancelled, and once the machine stands the spindle and the
    // coolant go off (Door:0); at rest at once. No line is read meanwhile.
    void theDoorHoldsAndSwitchesTheToolOff_data()
    {
        QTest::addColumn<QByteArray>("work");
        QTest::addColumn<QByteArray>("working");
        QTest::addColumn<QByteArray>("braking");

        QTest::newRow("running") << QByteArray("M3 S1000\nM8\nG1 X100 F600") << QByteArray("Run")
                                 << QByteArray("Door:2");
        QTest::newRow("jogging") << QByteArray("M3 S1000\n$J=G91 X100 F600") << QByteArray("Jog")
                                 << QByteArray("Jog");
        QTest::newRow("at rest") << QByteArray("M3 S1000\nM8") << QByteArray("Idle")
                                 << QByteArray();
        QTest::newRow("held") << QByteArray("M3 S1000\nG1 X100 F600\n!") << QByteArray("Hold:0")
                              << QByteArray();
    }
    void theDoorHoldsAndSwitchesTheToolOff()
    {
        QFETCH(QByteArray, work);
        QFETCH(QByteArray, working);
        QFETCH(QByteArray, braking);

        // Braking for 2.5 s from 600 mm/min: a report asked at once finds it.
        Wire wire;
        wire.machine.setAcceleration(4);
        QVERIFY(wire.open());
        wire.send(work);
        wire.reportIn(working);
        wire.sendByte(char(0x84));
        QCOMPARE(wire.next("[MSG:"), QByteArray("[MSG:Check Door]"));
        if (!braking.isEmpty()) {
            const QByteArray report = wire.report();
            QVERIFY2(report.startsWith("<" + braking + "|") && report.contains("|A:S"),
                report.constData());
        }
        wire.send("G1 X1");
        const QByteArray door = wire.reportIn("Door:0");
        QVERIFY2(door.contains("|FS:0,0|") && !door.contains("|A:"), door.constData());
        QVERIFY(wire.machine.isAtRestAndOff());
        QCOMPARE(wire.answers().constLast(), QByteArray("[MSG:Check Door]"));
    }

    // A soft reset in Door:0 gives the banner and Idle, with no alarm and
    // the position kept; the line sent in the door is never read.
    void aResetInTheDoorKeepsThePosition()
    {
        Wire wire;
        wire.machine.setAcceleration(10);
        QVERIFY(wire.open());
        wire.send("G1 X100 F600");
        wire.reportIn("Run");
        wire.sendByte(char(0x84));
        const QByteArray door = wire.reportIn("Door:0");
        wire.send("G1 X1");
        wire.sendByte('\x18');
        QCOMPARE(wire.next("Grbl"), wire.machine.script.banner);
        const QByteArray idle = wire.reportIn("Idle");
        QCOMPARE(idle.mid(idle.indexOf('|'), 20), door.mid(door.indexOf('|'), 20));
        QCOMPARE(wire.answers(),
            QList<QByteArray>({ "ok", "[MSG:Check Door]", "", wire.machine.script.banner }));
        QCOMPARE(wire.machine.resetsInMotion(), 0);
    }

    // A cycle start in Door:0 brings the spindle back (Door:3) and, after
    // GRBL's wait for it, resumes the run; the lines are read then.
    void aCycleStartResumesFromTheDoor()
    {
        Wire wire;
        wire.machine.setAcceleration(10);
        QVERIFY(wire.open());
        wire.send("M3 S1000");
        wire.send("G1 X100 F600");
        wire.reportIn("Run");
        wire.sendByte(char(0x84));
        wire.reportIn("Door:0");
        wire.send("$G");
        wire.sendByte('~');
        const QByteArray resuming = wire.report();
        QVERIFY2(resuming.startsWith("<Door:3|") && resuming.contains("|FS:0,1000|"),
            resuming.constData());
        QVERIFY(!wire.reportIn("Run").isEmpty());
        QVERIFY(!wire.next("[GC:").isEmpty());
    }

    // The door cuts a homing cycle, as the reset does, with its own alarm.
    void theDoorCutsHoming()
    {
        Wire wire;
        wire.machine.setHomingMs(600000);
        QVERIFY(wire.open());
        wire.send("$H");
        QTRY_VERIFY_WITH_TIMEOUT(wire.machine.isHoming(), support::waitBoundMs);
        wire.sendByte(char(0x84));
        QCOMPARE(wire.next("Grbl"), wire.machine.script.banner);
        QCOMPARE(wire.answers(),
            QList<QByteArray>({ "ALARM:7", "ok", "", wire.machine.script.banner, unlockMessage }));
        QCOMPARE(wire.machine.state(), QByteArray("Alarm"));
    }

    // The board's stop byte (0x19) brakes at the machine's acceleration as a
    // feed hold does, the tool still on; then what was planned is dropped,
    // and the lines it held, unanswered, and it rests at Idle, tool off.
    void theBoardStopBrakesThenDropsThePlan_data()
    {
        QTest::addColumn<QByteArray>("work");
        QTest::addColumn<QByteArray>("working");
        QTest::addColumn<QByteArray>("braking");

        QTest::newRow("running") << QByteArray("M3 S1000\nM8\nG1 X100 F600\nG1 X0")
                                 << QByteArray("Run") << QByteArray("Hold:1");
        QTest::newRow("jogging") << QByteArray("M3 S1000\n$J=G91 X100 F600\n$J=G91 X-100 F600")
                                 << QByteArray("Jog") << QByteArray("Jog");
    }
    void theBoardStopBrakesThenDropsThePlan()
    {
        QFETCH(QByteArray, work);
        QFETCH(QByteArray, working);
        QFETCH(QByteArray, braking);

        // Braking for 2.5 s from 600 mm/min: a report asked at once finds it.
        Wire wire(FakeMachine::Kind::Board);
        wire.machine.setAcceleration(4);
        wire.machine.setPlannerBlocks(1);
        QVERIFY(wire.open());
        wire.send(work);
        wire.reportIn(working);
        QCOMPARE(wire.machine.linesWaiting(), 1);
        const int answered = wire.answers().size();
        wire.sendByte('\x19');
        const QByteArray report = wire.report();
        QVERIFY2(
            report.startsWith("<" + braking + "|") && report.contains("|A:S"), report.constData());
        const QByteArray idle = wire.reportIn("Idle");
        QVERIFY2(idle.contains("|FS:0,0|") && !idle.contains("|A:"), idle.constData());
        QCOMPARE(wire.machine.lastHaltMs(), 2500);
        QCOMPARE(wire.reportIn("Idle").mid(0, 20), idle.mid(0, 20));
        QCOMPARE(wire.answers().size(), answered);
        QCOMPARE(wire.machine.linesWaiting(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFakeMachine)
#include "tst_fakemachine.moc"
