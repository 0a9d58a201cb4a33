#include "controlbench.h"
#include "controller/isendqueue.h"
#include "services/control/toolcontrol.h"
#include "support/markedlines.h"
#include "support/waitbound.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using controller::Tool;
using Line = support::FakeController::Line;

namespace {

const QList<QByteArray> millingSettings = { "$30=24000", "$31=0", "$32=0" };

// For the cases that wait through ticks; what is on the wire is checked
// behind a marker line, not at a tick.
constexpr int shortTickMs = 40;

QList<QByteArray> speedLines(const QList<QByteArray> &lines)
{
    QList<QByteArray> found;
    for (const QByteArray &line : lines) {
        if (line.startsWith('S'))
            found << line;
    }
    return found;
}

} // namespace

class tst_ToolControl : public QObject
{
    Q_OBJECT

    std::unique_ptr<ControlBench> m_bench;
    std::unique_ptr<ToolControl> m_tool;
    ControlBoard *m_board = nullptr;
    QList<Line> m_unanswered;

    bool connectBoard(const QList<QByteArray> &settings)
    {
        if (!m_bench->connectBoard(settings))
            return false;
        m_board = m_bench->board.get();
        return true;
    }
    // tickMs 0 keeps the control's own tick interval.
    ToolControl *createToolControl(int tickMs = 0)
    {
        m_tool = std::make_unique<ToolControl>();
        if (tickMs > 0)
            m_tool->setSyncTickInterval(tickMs);
        m_bench->hand(m_tool.get());
        return m_tool.get();
    }
    // Makes a node active and waits until the board has what the activation
    // wrote: the limits that differ from the controller's.
    void activateNode(Tool::ToolType type, int minimum, int maximum)
    {
        m_bench->activateNode(type, minimum, maximum);
        linesUntilMarker();
        m_board->peer.clearReceived();
    }
    // Waits through the given number of synchronisation ticks.
    bool waitTicks(int count)
    {
        QSignalSpy ticks(m_tool.get(), &IToolControl::speedSyncTick);
        return QTest::qWaitFor([&] { return ticks.count() >= count; }, support::waitBoundMs);
    }
    // The lines the board received since its last clear, up to a marker
    // line sent now.
    QList<QByteArray> linesUntilMarker()
    {
        return support::linesUntilMarker(
            m_board->peer, [this](const QString &text) { m_bench->cnc()->send(text); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_bench = std::make_unique<ControlBench>();
        QVERIFY(m_bench->start());
    }
    void cleanupTestCase() { m_bench.reset(); }
    void init()
    {
        m_bench->settings.reset();
        m_bench->executor.executing = false;
        m_bench->executor.paused = false;
        m_unanswered.clear();
        m_bench->renewNodes();
    }
    void cleanup() { m_tool.reset(); }

    void speedLineOncePerReply();
    void sentSpeedWordsSetTheSpeed_data();
    void sentSpeedWordsSetTheSpeed();
    void speedClampedToTheNode();
    void noSpeedLineThroughAnAlarm_data();
    void noSpeedLineThroughAnAlarm();
    void toggle_data();
    void toggle();
    void zeroWidthRangesStayFinite_data();
    void zeroWidthRangesStayFinite();
    void ticksRestWithoutALink();
};

void tst_ToolControl::speedLineOncePerReply()
{
    QVERIFY(connectBoard(millingSettings));
    activateNode(Tool::Milling, 0, 24000);
    m_bench->settings.spindleSpeed.setValue(0);
    ToolControl *tool = createToolControl(shortTickMs);
    // The speed lines wait for their answer until the test gives it.
    m_board->peer.setResponder([this](const Line &line) {
        if (line.text.startsWith('S'))
            m_unanswered << line;
        else
            m_board->peer.reply(line, "ok");
    });
    tool->onCncSpeedChanged(11000);
    QCOMPARE(tool->cncSpeed(), 11000);
    tool->setSpeed(12000);
    QCOMPARE(tool->speed(), 12000);
    QVERIFY(!tool->isSpeedSynced());
    m_board->peer.clearReceived();

    QSignalSpy ticks(tool, &IToolControl::speedSyncTick);
    // A tick is announced after its synchronisation.
    int ticksBeforeSending = -1;
    QObject sending;
    connect(m_bench->cnc()->sendQueue->events(), &controller::QueueEvents::commandSent, &sending,
        [&](const controller::command::TCommand &command) {
            if (ticksBeforeSending < 0 && command->text().startsWith(QLatin1Char('S')))
                ticksBeforeSending = ticks.count();
        });
    QTRY_COMPARE(speedLines(m_board->lines()), QList<QByteArray> { "S12000" });
    QVERIFY2(ticksBeforeSending >= 0 && ticksBeforeSending <= 1, "later than the second tick");
    // Nothing more while the line is unanswered.
    QVERIFY(waitTicks(4));
    QCOMPARE(speedLines(linesUntilMarker()), QList<QByteArray> { "S12000" });

    // Answered, and the controller still reports its old speed: again.
    QCOMPARE(m_unanswered.size(), 1);
    m_board->peer.reply(m_unanswered.takeFirst(), "ok");
    QTRY_COMPARE(speedLines(m_board->lines()), (QList<QByteArray> { "S12000", "S12000" }));
}

void tst_ToolControl::sentSpeedWordsSetTheSpeed_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("speed");
    QTest::newRow("leading zeros") << "M3 S012000" << 12000;
    QTest::newRow("lower case") << "g1 x5 s8000" << 8000;
    QTest::newRow("after a comment") << "(S5000) M3 S7000" << 7000;
    QTest::newRow("in a comment only") << "G1 X10 ; S5000" << 0;
}

void tst_ToolControl::sentSpeedWordsSetTheSpeed()
{
    QFETCH(QString, line);
    QFETCH(int, speed);
    QVERIFY(connectBoard(millingSettings));
    activateNode(Tool::Milling, 0, 24000);
    m_bench->settings.spindleSpeed.setValue(0);
    ToolControl *tool = createToolControl(shortTickMs);
    m_board->peer.clearReceived();
    QSignalSpy changed(tool, &IToolControl::speedChanged);
    // The controller runs what the line said at once, and its parser state
    // shows it.
    connect(tool, &IToolControl::speedChanged, tool,
        [tool] { tool->onCncSpeedChanged(tool->speed()); });

    m_bench->cnc()->send(line, {});
    QTRY_COMPARE(m_board->lines().size(), 1);
    QTRY_COMPARE(changed.count(), speed == 0 ? 0 : 1);
    QCOMPARE(tool->speed(), speed);
    QCOMPARE(tool->cncSpeed(), speed);
    QVERIFY(waitTicks(4));
    QCOMPARE(linesUntilMarker(), QList<QByteArray> { line.toUpper().toLatin1() });
    QCOMPARE(m_bench->settings.spindleSpeed.value(), speed);
}

void tst_ToolControl::speedClampedToTheNode()
{
    QVERIFY(connectBoard(millingSettings));
    activateNode(Tool::Milling, 1000, 18000);
    m_bench->settings.spindleSpeed.setValue(0);
    ToolControl *tool = createToolControl();
    QSignalSpy changed(tool, &IToolControl::speedChanged);

    tool->setSpeed(30000);
    QCOMPARE(tool->speed(), 18000);
    QCOMPARE(m_bench->settings.spindleSpeed.value(), 18000);
    QCOMPARE(changed.count(), 1);
    // The node's range is the controller's: no conversion.
    QCOMPARE(tool->speedInControllerUnits(), 18000);

    // Without an active node nothing is taken.
    m_bench->renewNodes();
    tool->setSpeed(5000);
    QCOMPARE(tool->speed(), 18000);
    QCOMPARE(changed.count(), 1);
}

void tst_ToolControl::noSpeedLineThroughAnAlarm_data()
{
    // What ends the alarm: a line the board accepts, its reports or a reset.
    QTest::addColumn<QString>("end");
    QTest::newRow("unlock") << "$X";
    QTest::newRow("homing") << "$H";
    QTest::newRow("reports of the alarm, then of Idle") << "reports";
    QTest::newRow("reset") << "reset";
}

// From its alarm line on the controller refuses every "S" line, and its
// reports may show the state before the alarm for a while yet.
void tst_ToolControl::noSpeedLineThroughAnAlarm()
{
    QFETCH(QString, end);
    QVERIFY(connectBoard(millingSettings));
    activateNode(Tool::Milling, 0, 24000);
    m_bench->settings.spindleSpeed.setValue(0);
    ToolControl *tool = createToolControl(shortTickMs);
    QSignalSpy errors(m_bench->cnc(), &controller::Controller::responseError);
    m_board->peer.sendLine("ALARM:1");
    QVERIFY(errors.wait());
    tool->onCncSpeedChanged(11000);
    tool->setSpeed(12000);
    QVERIFY(!tool->isSpeedSynced());

    // The board still reports Idle.
    QVERIFY(m_board->waitPolls(3));
    QVERIFY(waitTicks(4));
    QCOMPARE(speedLines(linesUntilMarker()), QList<QByteArray>());

    if (end == QLatin1String("reports")) {
        m_board->state = "Alarm";
        QVERIFY(m_board->waitPolls(2));
        QVERIFY(waitTicks(4));
        QCOMPARE(speedLines(linesUntilMarker()), QList<QByteArray>());
        m_board->state = "Idle";
    } else if (end == QLatin1String("reset")) {
        QVERIFY(m_bench->newSession());
    } else {
        m_bench->cnc()->send(end);
    }
    QTRY_COMPARE(speedLines(m_board->lines()), QList<QByteArray> { "S12000" });
}

void tst_ToolControl::toggle_data()
{
    QTest::addColumn<QList<QByteArray>>("settings");
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<bool>("programRuns");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("lines");
    // How long the bytes may take to arrive.
    QTest::addColumn<int>("withinMs");
    const QByteArray working = "|Ov:100,100,100|A:S";
    QTest::newRow("program held") << millingSettings << QByteArray("Hold:0") << working << true
                                  << QByteArray("\x9E") << QList<QByteArray>() << 15000;
    // The torch goes off by the machine's stop: the feed hold, then the
    // board's stop byte, at once on a machine at rest; a machine still under
    // way once the hold should have settled gets the hold and the stop byte
    // (held back while it runs) then, and the soft reset if it runs on.
    QTest::newRow("plasma torch working")
        << QList<QByteArray> { "$32=4" } << QByteArray("Idle") << working << false
        << QByteArray("!\x19") << QList<QByteArray>() << 15000;
    // A stop delay of 10 s: a torch at rest burns on for none of it.
    QTest::newRow("plasma torch working, a long stop delay")
        << QList<QByteArray> { "$32=4", "$110=5400", "$120=10" } << QByteArray("Idle") << working
        << false << QByteArray("!\x19") << QList<QByteArray>() << 5000;
    QTest::newRow("plasma torch working, the machine running on")
        << QList<QByteArray> { "$32=4" } << QByteArray("Run") << working + "|FS:1000,0" << false
        << QByteArray("!!\x19\x18") << QList<QByteArray>() << 15000;
    QTest::newRow("plasma torch off")
        << QList<QByteArray> { "$32=4" } << QByteArray("Idle") << QByteArray("|Ov:100,100,100")
        << false << QByteArray() << QList<QByteArray> { "M3" } << 15000;
    QTest::newRow("spindle working") << millingSettings << QByteArray("Idle") << working << false
                                     << QByteArray() << QList<QByteArray> { "M5" } << 15000;
}

void tst_ToolControl::toggle()
{
    QFETCH(QList<QByteArray>, settings);
    QFETCH(QByteArray, state);
    QFETCH(QByteArray, fields);
    QFETCH(bool, programRuns);
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(int, withinMs);
    QVERIFY(connectBoard(settings));
    ToolControl *tool = createToolControl();
    QSignalSpy working(tool, &IToolControl::workingChanged);
    m_board->fields = fields;
    m_board->state = state;
    QTRY_COMPARE(tool->isWorking(), fields.contains("A:S"));
    QTRY_VERIFY(m_bench->cncStatus()->status()
        == controller::DeviceStatus::fromReportText(QString::fromLatin1(state)));
    m_bench->executor.executing = programRuns;
    m_bench->executor.paused = programRuns;
    m_board->peer.clearReceived();

    QVERIFY(tool->canToggle());
    const bool wasWorking = tool->isWorking();
    tool->toolToggle();
    m_bench->cnc()->send(QStringLiteral("$MARK"));
    QTRY_VERIFY(m_board->lines().contains("$MARK"));
    QCOMPARE(m_board->lines().mid(0, m_board->lines().size() - 1), lines);
    // The flag follows the controller only.
    QCOMPARE(tool->isWorking(), wasWorking);
    QCOMPARE(working.count(), wasWorking ? 1 : 0);
    QTRY_COMPARE_WITH_TIMEOUT(
        QByteArray(m_board->peer.realtimeBytes()).replace('?', QByteArray()), bytes, withinMs);
}

void tst_ToolControl::zeroWidthRangesStayFinite_data()
{
    QTest::addColumn<QList<QByteArray>>("settings");
    QTest::addColumn<int>("nodeLimit");
    QTest::addColumn<int>("cncReport");
    QTest::addColumn<int>("cncSpeed");
    QTest::newRow("node with equal limits") << millingSettings << 12000 << 12000 << 12000;
    QTest::newRow("$30 equal to $31, no node")
        << QList<QByteArray> { "$30=10000", "$31=10000", "$32=0" } << 0 << 10000 << 24000;
}

void tst_ToolControl::zeroWidthRangesStayFinite()
{
    QFETCH(QList<QByteArray>, settings);
    QFETCH(int, nodeLimit);
    QFETCH(int, cncReport);
    QFETCH(int, cncSpeed);
    QVERIFY(connectBoard(settings));
    if (nodeLimit != 0)
        activateNode(Tool::Milling, nodeLimit, nodeLimit);
    m_bench->settings.spindleSpeed.setValue(0);
    ToolControl *tool = createToolControl();

    // The controller's one speed is the tool's bound.
    tool->onCncSpeedChanged(cncReport);
    QCOMPARE(tool->cncSpeed(), cncSpeed);
    QCOMPARE(m_bench->scriptVars.parserState()->s(), cncSpeed);
    if (nodeLimit == 0)
        return;
    // Any speed wanted is the node's one speed, sent as it is.
    tool->onCncSpeedChanged(0);
    m_board->peer.clearReceived();
    tool->setSpeed(5000);
    QCOMPARE(tool->speed(), nodeLimit);
    QCOMPARE(tool->speedInControllerUnits(), nodeLimit);
    QTRY_COMPARE(
        speedLines(m_board->lines()), QList<QByteArray> { "S" + QByteArray::number(nodeLimit) });
}

// A tick reads the controller or writes to it: without a link none runs.
void tst_ToolControl::ticksRestWithoutALink()
{
    QVERIFY(connectBoard(millingSettings));
    ToolControl *tool = createToolControl(shortTickMs);
    const auto ticking = [tool] {
        const QList<QTimer *> timers
            = tool->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        return std::any_of(
            timers.cbegin(), timers.cend(), [](const QTimer *timer) { return timer->isActive(); });
    };
    QVERIFY(waitTicks(2));

    // The link goes, and no other comes.
    m_board->peer.stopListening();
    m_board->peer.dropConnection();
    QTRY_VERIFY(!ticking());

    QVERIFY(connectBoard(millingSettings));
    QVERIFY(ticking());
    QVERIFY(waitTicks(2));
}

QTEST_MAIN(tst_ToolControl)
#include "tst_toolcontrol.moc"
