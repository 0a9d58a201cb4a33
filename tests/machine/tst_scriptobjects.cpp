/*
 * Runs small scripts in a real script engine against a fake controller and checks both directions:
 * the bytes a real-time command puts on the wire, and the values the state and output objects give
 * back after a status report. ScriptObjects builds the "$" tree the scripts see. The table of
 * bytes uses one link and one engine, made in initTestCase and dropped in cleanupTestCase; tests
 * that block the queue, set the machine state or delete a connection open their own. Status polls
 * share the wire with the commands, so tests over a full link strip them before comparing bytes.
 */
#include "controller/connection/connection.h"
#include "controller/connection/connectionimpl.h"
#include "controller/connection/tcpconnection.h"
#include "controller/status/cncstatus.h"
#include "controller/status/iostate.h"
#include "machine/realtimecommand.h"
#include "machine/state.h"
#include "support/controllerlink.h"
#include "support/fakecontroller.h"
#include "support/waitbound.h"

#include <QScriptEngine>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// What a macro's "$" offers of the real-time commands and the state objects,
// in a real script engine.
struct ScriptObjects
{
    // Parent of the objects handed to the engine. Declared before the engine so that it is
    // destroyed after it: the script wrappers go first, while the objects they wrap still exist.
    QObject owner;
    QScriptEngine engine;

    // Builds the tree from the inside out and publishes it as the global "$" last. The status is
    // passed apart from the controller, so a test can pair the shared controller with a status of
    // its own.
    ScriptObjects(controller::Controller *cnc, controller::CncStatus *status)
    {
        // Taken once, at construction: the board commands work on this connection, while the
        // station's commands are given the controller.
        controller::connection::Connection *connection = cnc->connection.object();
        QScriptValue dollar = engine.newObject();
        QScriptValue ext = engine.newObject();
        // newQObject without an ownership argument leaves deletion to Qt, so the parent owns the
        // object and the engine does not delete it.
        dollar.setProperty("rt", engine.newQObject(new RealTimeCommand(cnc, &owner)));
        dollar.setProperty("state", engine.newQObject(new State(status, &owner)));
        dollar.setProperty(
            "outputs", engine.newQObject(new StateOutputs(status->outputs(), &owner)));
        ext.setProperty("rt", engine.newQObject(new BoardRealTimeCommand(connection, &owner)));
        ext.setProperty(
            "outputs", engine.newQObject(new StateOutputs(status->extBoardOutputs(), &owner)));
        dollar.setProperty("ext", ext);
        engine.globalObject().setProperty("$", dollar);
    }

    // A script error is only logged here and its error value returned. A test that must not accept
    // one asks the engine with hasUncaughtException afterwards.
    QScriptValue run(const QString &script)
    {
        const QScriptValue result = engine.evaluate(script);
        if (engine.hasUncaughtException())
            qWarning() << "script failed:" << result.toString();
        return result;
    }
};

// What reached the peer, without the status polls.
QByteArray withoutPolls(QByteArray bytes) { return bytes.replace('?', QByteArray()); }

} // namespace

class TestScriptObjects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void realTimeBytes_data();
    void realTimeBytes();
    void holdOvertakesWaitingLines();
    void stopIsTheMachineStop_data();
    void stopIsTheMachineStop();
    void commandsOutlivingTheConnectionSendNothing();
    void stateReadsTheLastReport_data();
    void stateReadsTheLastReport();

private:
    std::unique_ptr<support::ControllerLink> m_link;
    // Holds pointers to the controller and status inside m_link, so it must go before the link
    // does.
    std::unique_ptr<ScriptObjects> m_objects;
};

void TestScriptObjects::initTestCase()
{
    m_link = std::make_unique<support::ControllerLink>();
    QVERIFY(m_link->open());
    // The reset byte must not start a new identification between the rows.
    m_link->peer.setResetBanner(QByteArray());
    m_objects = std::make_unique<ScriptObjects>(&m_link->controller, m_link->status());
}

void TestScriptObjects::cleanupTestCase()
{
    // The script objects go first because they point into the link.
    m_objects.reset();
    m_link.reset();
}

// The byte column is an int because codes such as 0x91 lie above what a signed char can hold; the
// test narrows them, which keeps the same eight bits.
void TestScriptObjects::realTimeBytes_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("byte");

    QTest::newRow("reset") << "$.rt.reset()" << 0x18;
    QTest::newRow("start") << "$.rt.start()" << 0x7E;
    QTest::newRow("hold") << "$.rt.hold()" << 0x21;
    QTest::newRow("jog cancel") << "$.rt.jog_cancel()" << 0x85;
    QTest::newRow("feed coarse plus") << "$.rt.ov.feed.coarse_plus()" << 0x91;
    QTest::newRow("spindle reset") << "$.rt.ov.spindle.reset()" << 0x9E;
    QTest::newRow("mist") << "$.rt.ov.coolant.mist_toggle()" << 0xA1;
    QTest::newRow("thc mode") << "$.rt.ov.thc.toggle_mode()" << 0xFC;
    // Outputs 1 and 16 are the two ends of one run, 0xAB + 15 = 0xBA, so together they show a
    // wrong base or a wrong step.
    QTest::newRow("output 1") << "$.rt.output.out1_toggle()" << 0xAB;
    QTest::newRow("output 16") << "$.rt.output.out16_toggle()" << 0xBA;
    // The same method name under "$.ext" must give another code than the station's output 16,
    // which shows that the two trees do not share their table.
    QTest::newRow("board output 16") << "$.ext.rt.output.out16_toggle()" << 0xD0;
    // This code sits directly below that of output 1, so an output numbered from the wrong end of
    // its run would collide with it.
    QTest::newRow("z minus 0.01") << "$.rt.move_on_hold.z_minus_001mm()" << 0xAA;
    QTest::newRow("x plus 1") << "$.rt.move_on_hold.x_plus_1mm()" << 0xD1;
    QTest::newRow("y minus 0.01") << "$.rt.move_on_hold.y_minus_001mm()" << 0xDC;
}

void TestScriptObjects::realTimeBytes()
{
    QFETCH(QString, script);
    QFETCH(int, byte);

    // The link is shared by the rows, so what an earlier row sent must go before this row's byte
    // can be compared alone.
    m_link->peer.clearReceived();
    m_objects->run(script);
    QVERIFY(!m_objects->engine.hasUncaughtException());

    // Exactly the byte: no line end, no frame.
    const QByteArray expected(1, char(byte));
    // The byte crosses a real link, so the compare is repeated while events are processed until it
    // matches or times out.
    QTRY_COMPARE(withoutPolls(m_link->peer.received()), expected);
}

// Fills the controller's buffer with unanswered lines, then shows that a hold reaches the peer
// while later lines are still queued.
void TestScriptObjects::holdOvertakesWaitingLines()
{
    support::ControllerLink link;
    QVERIFY(link.open());
    ScriptObjects objects(&link.controller, link.status());
    // Without answers the sent lines keep occupying the buffer, so the rest of them have to stay
    // in the queue.
    link.peer.setAutoOk(false);
    QSignalSpy received(&link.peer, &support::FakeController::lineReceived);

    // Far more than the controller's buffer holds while nothing is answered.
    const int lineCount = 10;
    // A line is 38 characters before its line end, so ten of them come to 380.
    for (int i = 0; i < lineCount; ++i)
        link.controller.send(QStringLiteral("G1 X100.000 Y100.000 Z10.000 F1000 (%1)").arg(i));
    // The hold must meet lines already on their way, so wait until the peer has seen at least one.
    QVERIFY(received.wait());

    objects.run(QStringLiteral("$.rt.hold()"));
    QTRY_VERIFY(link.peer.realtimeBytes().contains('!'));
    QVERIFY2(link.peer.lines().size() < lineCount, "the hold waited for the lines");
    // Lines still queued after the hold has arrived prove that it went past them, not that the
    // queue had drained in time.
    QVERIFY(link.queue()->queuedCount(nullptr) > 0);
}

void TestScriptObjects::stopIsTheMachineStop_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("notTaken");
    // The board's stop byte once the feed hold has had its delay.
    QTest::newRow("taken") << QByteArray("Idle") << QByteArray("!\x19") << 0;
    // Still under way once the hold should have settled, and again after
    // the hold and the stop byte (held back while it runs) went once more:
    // everything the station has, and said.
    QTest::newRow("ignored, the machine keeps running")
        << QByteArray("Run") << QByteArray("!!\x19\x18") << 1;
}

// A script's stop is the machine's one stop, watched until the machine
// rests, not a stop byte of its own.
void TestScriptObjects::stopIsTheMachineStop()
{
    QFETCH(QByteArray, state);
    QFETCH(QByteArray, bytes);
    QFETCH(int, notTaken);
    support::ControllerLink link;
    QVERIFY(link.open());
    link.state = state;
    // The feed agrees with the state, 1000 while running and 0 at rest, so that the reports do not
    // contradict themselves.
    link.extraFields = state == "Run" ? "|FS:1000,0" : "|FS:0,0";
    // For the running row this waits until a report has carried the state into the status, since
    // the stop has to start from a machine known to be moving.
    QTRY_VERIFY(link.status()->isRun() == (state == "Run"));
    ScriptObjects objects(&link.controller, link.status());
    QSignalSpy stopNotTaken(&link.controller, &controller::Controller::stopNotTaken);

    objects.run(QStringLiteral("$.rt.stop()"));
    QVERIFY(!objects.engine.hasUncaughtException());
    // The received bytes grow step by step, from "!" up to "!!\x19\x18" in the ignored row, with
    // delays in between, so the compare gets the longer time bound.
    QTRY_COMPARE_WITH_TIMEOUT(withoutPolls(link.peer.realtimeBytes()), bytes, support::waitBoundMs);
    // Read once, right after the last byte: the signal has to be out by then, and the row where
    // the stop is taken must not have raised it.
    QCOMPARE(stopNotTaken.count(), notTaken);
}

// Kept past their connection, the commands write nothing: not through the
// deleted one, nor through the one made after it, which may sit where the
// deleted one was.
void TestScriptObjects::commandsOutlivingTheConnectionSendNothing()
{
    using controller::connection::Connection;
    support::FakeController peer;
    const quint16 port = peer.listenTcp();
    QVERIFY(port > 0);
    // Makes a fresh TCP connection to the same peer on each call. Nothing opens it by name; the
    // settings and the registered type are in place before setSettings, and callers wait for
    // isOpen.
    const auto openConnection = [port] {
        auto connection = std::make_unique<Connection>();
        connection->replaceSettings(new controller::connection::TcpSettings);
        connection->registerType<controller::connection::ConnectionImpl,
            controller::connection::TCPConnection, Connection *>();
        connection->setSettings(
            new controller::connection::TcpSettings(QStringLiteral("127.0.0.1"), port));
        return connection;
    };

    auto first = openConnection();
    QTRY_VERIFY(first->isOpen());
    RealTimeCommand commands(first.get());
    BoardRealTimeCommand boardCommands(first.get());
    commands.hold();
    // Shows that the commands work while their connection lives; without it, the silence checked
    // below would prove nothing.
    QTRY_COMPARE(peer.realtimeBytes(), QByteArray("!"));
    // Deletes the connection while both command objects still refer to it.
    first.reset();

    const auto next = openConnection();
    QTRY_VERIFY(next->isOpen());
    // The peer must have accepted the second connection too, or bytes sent on it could be missed.
    QTRY_COMPARE(peer.connectionCount(), 2);
    // Three routes are tried: a direct command, one through the nested override objects and one
    // through the board's outputs, as each could hold its own reference to the connection.
    commands.hold();
    commands.ov()->feed()->reset();
    boardCommands.output()->out1_toggle();
    // A line written after them is in once they would be.
    next->write(QByteArray("$I\r"));
    QTRY_COMPARE(peer.lineTexts(), QList<QByteArray> { "$I" });
    // The peer's record spans both connections, so the one "!" is the hold sent before the
    // deletion.
    QCOMPARE(peer.realtimeBytes(), QByteArray("!"));
}

void TestScriptObjects::stateReadsTheLastReport_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("script");
    QTest::addColumn<double>("value");

    // The mask after "H:1," is 5, binary 101: bit 2 is set, so z reads homed, and bit 1 is clear,
    // so y does not. The three Ov values differ so that a mixed-up order shows.
    const QString report = QStringLiteral("FS:500,12000|Ov:100,90,80|A:SF|Op:O3|H:1,5");
    QTest::newRow("spindle clockwise") << report << "$.state.spindle.status()" << 1.0;
    QTest::newRow("spindle counter-clockwise") << "FS:500,12000|Ov:100,100,100|A:C"
                                               << "$.state.spindle.status()" << 2.0;
    // With both direction letters in the report, clockwise wins and the status reads 1, not 2.
    QTest::newRow("both directions") << "Ov:100,100,100|A:SC"
                                     << "$.state.spindle.status()" << 1.0;
    QTest::newRow("spindle still") << "FS:0,0|Ov:100,100,100"
                                   << "$.state.spindle.status()" << 0.0;
    QTest::newRow("flood") << report << "$.state.flood()" << 1.0;
    QTest::newRow("mist") << report << "$.state.mist()" << 0.0;
    QTest::newRow("feed") << report << "$.state.feed()" << 500.0;
    QTest::newRow("spindle speed") << report << "$.state.spindle.speed()" << 12000.0;
    QTest::newRow("rapid override") << report << "$.state.ov.rapid()" << 90.0;
    QTest::newRow("spindle override") << report << "$.state.ov.spindle()" << 80.0;
    QTest::newRow("homing done") << report << "$.state.homing.all()" << 1.0;
    QTest::newRow("z homed") << report << "$.state.homing.z()" << 1.0;
    QTest::newRow("y not homed") << report << "$.state.homing.y()" << 0.0;
    // Without an H field an axis reads as not homed.
    QTest::newRow("no homing mask") << "FS:0,0"
                                    << "$.state.homing.x()" << 0.0;
    QTest::newRow("output 3 on") << report << "$.outputs.o3" << 1.0;
    QTest::newRow("output 4 off") << report << "$.outputs.o4" << 0.0;
    // The report switches on the station's output 3; the board's output of the same name must stay
    // off.
    QTest::newRow("board output off") << report << "$.ext.outputs.o3" << 0.0;
}

void TestScriptObjects::stateReadsTheLastReport()
{
    QFETCH(QString, fields);
    QFETCH(QString, script);

    // A new status for each row, so that fields from an earlier report cannot linger in this one.
    controller::CncStatus status;
    ScriptObjects objects(&m_link->controller, &status);
    // The report is handed to the status directly, without the wire. It comes after the script
    // objects are built, so they must read the status at the time of the call and not keep a copy.
    status.handleResponseLine(QStringLiteral("<Idle|MPos:0,0,0|") + fields + QStringLiteral(">"));

    const QScriptValue result = objects.run(script);
    QVERIFY(!objects.engine.hasUncaughtException());
    // toNumber turns a boolean into 1 or 0, so flags and figures can share the one double column.
    QTEST(result.toNumber(), "value");
}

QTEST_MAIN(TestScriptObjects)

#include "tst_scriptobjects.moc"
