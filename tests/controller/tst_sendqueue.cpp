#include "controller/cncdataprovider.h"
#include "controller/command/commandsender.h"
#include "controller/commandcategory.h"
#include "controller/connection/connection.h"
#include "controller/connection/tcpconnection.h"
#include "controller/sendqueue.h"
#include "controller/sendqueuecategory.h"
#include "controller/status/cncstatus.h"
#include "support/eventloop.h"
#include "support/fakecontroller.h"
#include "support/threadcpu.h"
#include "support/waitbound.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <algorithm>

using namespace controller;
using command::Command;
using command::TCommand;
using Line = support::FakeController::Line;

namespace {

const QString idleReport = QStringLiteral("<Idle|MPos:0.000,0.000,0.000>");
const QString runReport = QStringLiteral("<Run|MPos:1.000,0.000,0.000|FS:600,0>");
// A tick of the station's poll, among the reports of take().
const QString poll = QStringLiteral("poll");

// Reports and poll ticks, in order.
void take(CncStatus &status, const QStringList &events)
{
    for (const QString &event : events) {
        if (event == poll)
            status.countPoll(100);
        else
            status.handleResponseLine(event);
    }
}

// The status as the queue finds it on a link in use: a report has come
// since the controller's reset.
struct SeenStatus : CncStatus
{
    SeenStatus() { handleResponseLine(idleReport); }
};

// A report, then polls without one for the silence time.
void silence(CncStatus &status)
{
    status.handleResponseLine(idleReport);
    constexpr int periodMs = 100;
    for (int polled = 0; polled < CncStatus::silenceMs(periodMs); polled += periodMs)
        status.countPoll(periodMs);
}

QString framed(const QString &text, int number)
{
    return text + QChar(QChar::ReplacementCharacter)
        + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'))
        + QChar(QChar::ReplacementCharacter);
}

// Shows the queue framed answers to identification queries, as a board
// gives them after its reset, so that it passes every line from then on.
// Nothing reaches the wire, and the numbers go round once, so that the
// case's own lines start at 1 as they did before the framing was asked for.
void takeFraming(SendQueue &queue)
{
    const QSignalBlocker quiet(&queue);
    for (int i = 0; i < SequenceNumber::numberCount; ++i) {
        const TCommand query = Command::create(QStringLiteral("$I"));
        queue.push(query);
        queue.handleResponseLine(framed(QStringLiteral("ok"), queue.numberOf(query.data())));
        // The announcement of the written line lets go of it.
        support::runTurns(1);
    }
}

// A queue wired to a fake controller over loopback TCP, the way the
// controller wires it: framed bytes out, status reports to the status model,
// every other line to the queue.
struct QueueLink
{
    support::FakeController peer;
    connection::Connection connection;
    SeenStatus status;
    SendQueue queue { &status };

    QueueLink()
    {
        const quint16 port = peer.listenTcp();
        connection.replaceSettings(new connection::TcpSettings);
        connection.registerType<connection::ConnectionImpl, connection::TCPConnection,
            connection::Connection *>();
        connection.setSettings(new connection::TcpSettings(QStringLiteral("127.0.0.1"), port));
        QObject::connect(&queue, &SendQueue::actualSend, &connection,
            [this](const QByteArray &bytes) { connection.write(bytes); });
        QObject::connect(
            &connection, &connection::Connection::onLine, &queue, [this](const QString &line) {
                if (line.startsWith(QLatin1Char('<')))
                    status.handleResponseLine(line);
                else
                    queue.handleResponseLine(line);
            });
    }
    bool open()
    {
        if (!QTest::qWaitFor([this] { return connection.isOpen(); }, support::waitBoundMs))
            return false;
        takeFraming(queue);
        return queue.framing() == SendQueue::Framing::Taken;
    }
    // Status lines from the controller, through the link.
    bool report(const QByteArray &line)
    {
        QSignalSpy taken(&status, &CncStatus::reported);
        peer.sendLine(line);
        return QTest::qWaitFor(
            [&] { return peer.isConnected() && !taken.isEmpty(); }, support::waitBoundMs);
    }
    // Pushes a command nobody else holds: it ends as soon as it is answered.
    QWeakPointer<Command> push(const QString &text)
    {
        const TCommand command = Command::create(text);
        queue.push(command);
        return command.toWeakRef();
    }
};

} // namespace

class TestSendQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sevenInFlightTheEighthWaits();
    void reportedBufferRaisesTheLimit();
    void limitFollowsTheStatus_data();
    void limitFollowsTheStatus();
    void tooLongLineFailsInsteadOfStalling();
    void refusedCommandsCarryAnError_data();
    void refusedCommandsCarryAnError();
    void silentReportsLetNoLineThatMayActPass_data();
    void silentReportsLetNoLineThatMayActPass();
    void waitingLinesAreRefusedWhenTheyMayNotGo_data();
    void waitingLinesAreRefusedWhenTheyMayNotGo();
    void aLineThatMayActActsUntilReportsShowWhatItDoes_data();
    void aLineThatMayActActsUntilReportsShowWhatItDoes();
    void aCycleStartActsUntilReportsShowWhatItDoes_data();
    void aCycleStartActsUntilReportsShowWhatItDoes();
    void aHomingLineThatCannotStartIsRefusedAtOnce_data();
    void aHomingLineThatCannotStartIsRefusedAtOnce();
    void aHomingLineWaitsForItsOwnLinesOnly();
    void onlyTheModesGoBehindAWaitingHomingLine_data();
    void onlyTheModesGoBehindAWaitingHomingLine();
    void aWaitingHomingLineIsRefusedWhenTheMachineHolds();
    void aWaitingHomingLineIsRefusedPastItsWait();
    void aHomingLinesWaitStartsAnewWhileItsLinesComeToAnEnd_data();
    void aHomingLinesWaitStartsAnewWhileItsLinesComeToAnEnd();
    void aReportOfMotionSaysTheMachineIsNotHoming_data();
    void aReportOfMotionSaysTheMachineIsNotHoming();
    void mobileAppModeLetsOnlyItsCommandsPass();
    void unknownModeEmptiesTheQueue();
    void linesAreRefusedUntilAReplyCarriesItsFrame();
    void anUnframedAnswerLeavesOnlyRealtimeBytesForTheLink();
    void mobileAppLinesPassUntilAnUnframedAnswer_data();
    void mobileAppLinesPassUntilAnUnframedAnswer();

    void strictOrder();
    void repliesAndFinalPrefixes();
    void timeoutGivesTheCommandUp();
    void droppedLinesFillTheBufferUntilTheControllerIsDone_data();
    void droppedLinesFillTheBufferUntilTheControllerIsDone();
    void blockers();
    void removeByContext();
    void senderSplitsLinesAndReturnsRefusedCommands();
    void noByteOfALineIsARealtimeByte_data();
    void noByteOfALineIsARealtimeByte();
    void queueingALineCostsTheSameBehindALongQueue();
};

void TestSendQueue::sevenInFlightTheEighthWaits()
{
    QueueLink link;
    QVERIFY(link.open());
    link.peer.setAutoOk(false);
    QList<QWeakPointer<Command>> commands;
    for (int i = 0; i < 8; ++i)
        commands.append(link.push(QStringLiteral("G1X%1.00000").arg(100 + i))); // 12 characters
    QCOMPARE(link.queue.sentCount(), 7);
    QCOMPARE(link.queue.sentBytes(), 126);
    QCOMPARE(link.queue.queuedCount(nullptr), 1);
    QTRY_COMPARE(link.peer.lines().size(), 7);
    QTest::qWait(50);
    QCOMPARE(link.peer.lines().size(), 7);

    link.peer.reply(link.peer.lines().at(0), "ok");
    QTRY_COMPARE(link.peer.lines().size(), 8);
    QCOMPARE(link.peer.lines().at(7).text, QByteArray("G1X107.00000"));
    QCOMPARE(link.peer.lines().at(7).number, 8);
    QVERIFY(commands.first().isNull()); // answered and released
    QCOMPARE(link.queue.queuedCount(nullptr), 0);
}

void TestSendQueue::reportedBufferRaisesTheLimit()
{
    QueueLink link;
    QVERIFY(link.open());
    QCOMPARE(link.queue.limit(), 127);
    QVERIFY(link.report("<Idle|MPos:1.000,2.000,-3.500|Bf:15,1024>"));
    QTRY_COMPARE(link.queue.limit(), 768);
    QVERIFY(link.status.isIdle());
    QCOMPARE(link.status.machinePos(), Vector6D(1.0f, 2.0f, -3.5f, 0.0f, 0.0f, 0.0f));

    // 42 commands of 18 bytes fit in 768; the 43rd waits.
    link.peer.setAutoOk(false);
    for (int i = 0; i < 43; ++i)
        link.push(QStringLiteral("G1X%1.00000").arg(100 + i));
    QCOMPARE(link.queue.sentCount(), 42);
    QTRY_COMPARE(link.peer.lines().size(), 42);
}

void TestSendQueue::limitFollowsTheStatus_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("limit");
    QTest::newRow("1024 gives 768") << "<Idle|Bf:15,1024>" << 768;
    QTest::newRow("128 keeps 127") << "<Idle|Bf:15,128>" << 127;
    QTest::newRow("170 keeps 127") << "<Idle|Bf:15,170>" << 127;
    QTest::newRow("not read while running") << "<Run|Bf:15,1024>" << 127;
}

void TestSendQueue::limitFollowsTheStatus()
{
    QFETCH(QString, report);
    SeenStatus status;
    SendQueue queue(&status);
    status.handleResponseLine(report);
    QTEST(queue.limit(), "limit");

    // Invalid again: back to the default, and a smaller report never lowers it.
    status.handleResponseLine(QStringLiteral("<Idle|Bf:15,2048>"));
    QCOMPARE(queue.limit(), 1536);
    status.reset();
    QCOMPARE(queue.limit(), 127);
}

void TestSendQueue::tooLongLineFailsInsteadOfStalling()
{
    QueueLink link;
    QVERIFY(link.open());
    const TCommand tooLong
        = Command::create(QStringLiteral("G1X1 (%1)").arg(QString(200, QLatin1Char('a'))));
    QSignalSpy answered(tooLong.data(), &Command::receivedResponse);
    QVERIFY(!link.queue.push(tooLong));
    QCOMPARE(answered.count(), 0); // answered on a later turn, like a reply
    QVERIFY(answered.wait(support::waitBoundMs));
    QVERIFY(tooLong->isError());
    const error::Error error = command::makeCommandError(tooLong);
    QCOMPARE(error.code(), 11);
    QCOMPARE(error.message(),
        QStringLiteral(
            "Max characters per line exceeded. Received command line was not executed."));

    const QWeakPointer<Command> next = link.push(QStringLiteral("G0X0"));
    QTRY_VERIFY(next.isNull());
    QCOMPARE(link.peer.lines().size(), 1);
    QCOMPARE(link.peer.lines().at(0).text, QByteArray("G0X0"));
    QVERIFY(!tooLong->isSent());
}

void TestSendQueue::refusedCommandsCarryAnError_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allNumbersHeld");
    QTest::addColumn<quint64>("category");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("named");
    // What the status has taken in: a report, a report and then nothing
    // for the silence time, or nothing since the reset.
    QTest::addColumn<QString>("reports");
    // The queue's blockers when the line comes (SendQueue::BlockId).
    QTest::addColumn<QList<int>>("blockers");
    const QString seen = QStringLiteral("seen");
    const QList<int> none;
    QTest::newRow("line break inside")
        << "G0\nG1" << false << error::SendQueueCategory::TypeId
        << int(error::SendQueueCategory::LineBreakInCommand) << "line break" << seen << none;
    QTest::newRow("every sequence number held")
        << "G0" << true << error::SendQueueCategory::TypeId
        << int(error::SendQueueCategory::NoFreeSequenceNumber) << "sequence numbers" << seen
        << none;
    QTest::newRow("longer than the buffer")
        << QStringLiteral("G1X1 (%1)").arg(QString(200, QLatin1Char('a'))) << false
        << error::CommandCategory::TypeId << 11 << "Max characters per line" << seen << none;
    QTest::newRow("a move while the reports are silent")
        << "G0 X1" << false << error::SendQueueCategory::TypeId
        << int(error::SendQueueCategory::ReportsSilent) << "no status report"
        << "silent" << none;
    QTest::newRow("a move before a report since the reset")
        << "G0 X1" << false << error::SendQueueCategory::TypeId
        << int(error::SendQueueCategory::NoReportSinceReset) << "since it was reset"
        << "none" << none;
    // A report whose state cannot be read is line noise: it never came.
    QTest::newRow("a move after only an unreadable report since the reset")
        << "G0 X1" << false << error::SendQueueCategory::TypeId
        << int(error::SendQueueCategory::NoReportSinceReset) << "since it was reset"
        << "unreadable" << none;
    // A blocked queue refuses every line, a query too, and says why: the
    // weightiest of its blockers.
    QTest::newRow("a query while no link is open")
        << "$I" << false << error::SendQueueCategory::TypeId
        << int(error::SendQueueCategory::NotConnected) << "not connected" << seen
        << QList<int> { SendQueue::ConnectionBlock };
    QTest::newRow("a move while a reset waits for its banner")
        << "G0 X1" << false << error::SendQueueCategory::TypeId
        << int(error::SendQueueCategory::ResetUnderWay) << "being reset" << seen
        << QList<int> { SendQueue::ResetBlock };
    QTest::newRow("a line while a run's stop holds the queue")
        << "G4 P0" << false << error::SendQueueCategory::TypeId
        << int(error::SendQueueCategory::RunBeingStopped) << "being stopped" << seen
        << QList<int> { SendQueue::AbortBlock };
    QTest::newRow("a line while the station closes, its link gone")
        << "$G" << false << error::SendQueueCategory::TypeId
        << int(error::SendQueueCategory::StationClosing) << "closing" << seen
        << QList<int> { SendQueue::ConnectionBlock, SendQueue::ExitBlock };
    QTest::newRow("a line while the link is down and a reset was under way")
        << "$G" << false << error::SendQueueCategory::TypeId
        << int(error::SendQueueCategory::NotConnected) << "not connected" << seen
        << QList<int> { SendQueue::ResetBlock, SendQueue::ConnectionBlock };
}

void TestSendQueue::refusedCommandsCarryAnError()
{
    QFETCH(QString, text);
    QFETCH(bool, allNumbersHeld);
    QFETCH(QString, reports);
    CncStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    if (reports == QLatin1String("seen"))
        status.handleResponseLine(idleReport);
    else if (reports == QLatin1String("silent"))
        silence(status);
    else if (reports == QLatin1String("unreadable"))
        status.handleResponseLine(QStringLiteral("<R]n|MPos:0.000,0.000,0.000>"));
    // Answered, but still held by their sender: their numbers stay taken.
    QList<TCommand> held;
    if (allNumbersHeld) {
        for (int i = 1; i <= SequenceNumber::numberCount; ++i) {
            held.append(Command::create(QStringLiteral("G0")));
            QVERIFY(queue.push(held.last()));
            QVERIFY(queue.handleResponseLine(framed(QStringLiteral("ok"), i % 256)));
        }
    }
    QFETCH(QList<int>, blockers);
    for (const int blocker : qAsConst(blockers))
        queue.setBlocked(true, false, blocker);
    QSignalSpy sent(&queue, &SendQueue::actualSend);
    QSignalSpy refusals(queue.events(), &QueueEvents::commandRefused);

    const TCommand refused = Command::create(text);
    QSignalSpy answered(refused.data(), &Command::receivedResponse);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    QVERIFY(!queue.push(refused));
    QVERIFY(answered.wait(support::waitBoundMs));
    QCOMPARE(sent.count(), 0);
    QCOMPARE(queue.sentCount(), 0);
    QVERIFY(!refused->isSent());

    QVERIFY(refused->isError());
    QVERIFY(refused->responseText().startsWith(QLatin1String("error:")));
    const error::Error error = command::makeCommandError(refused);
    QVERIFY(error.isSet());
    QTEST(error.categoryId(), "category");
    QTEST(error.code(), "code");
    QFETCH(QString, named);
    QVERIFY2(error.message().contains(named), qPrintable(error.message()));
    QCOMPARE(command::commandFromError(error), refused);
    // Told where the line was given: the console shows the reason.
    if (!blockers.isEmpty()) {
        QCOMPARE(refusals.count(), 1);
        QCOMPARE(refusals.at(0).at(1).toString(), error.message());
    }
}

void TestSendQueue::silentReportsLetNoLineThatMayActPass_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<bool>("stop");
    for (const bool stop : { false, true }) {
        const char *why = stop ? "a stop under way" : "silent reports";
        QTest::addRow("%s, a jog", why) << "$J=G91X1F100" << false << stop;
        QTest::addRow("%s, a homing cycle", why) << "$H" << false << stop;
        QTest::addRow("%s, the spindle off", why) << "M5" << false << stop;
        QTest::addRow("%s, a parser-state read", why) << "$G" << true << stop;
        QTest::addRow("%s, a settings read", why) << "$$" << true << stop;
        QTest::addRow("%s, an unlock", why) << "$X" << true << stop;
    }
}

// Until a report comes back the machine's state is unknown, and while a stop
// runs nothing may start: nothing that may move the machine or switch its
// tool goes, and the refusal names the reason.
void TestSendQueue::silentReportsLetNoLineThatMayActPass()
{
    QFETCH(QString, text);
    QFETCH(bool, passes);
    QFETCH(bool, stop);
    SeenStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    QObject stopUnderWay;
    if (stop) {
        status.handleResponseLine(idleReport);
        queue.setStopUnderWay(&stopUnderWay);
    } else {
        silence(status);
    }
    QStringList reasons;
    connect(queue.events(), &QueueEvents::commandRefused, this,
        [&reasons](const TCommand &, const QString &reason) { reasons << reason; });
    if (!passes)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    QCOMPARE(queue.push(Command::create(text)), passes);
    QCOMPARE(reasons.size(), passes ? 0 : 1);
    if (!passes)
        QVERIFY2(reasons.first().startsWith(stop ? QLatin1String("The machine is being stopped")
                                                 : QLatin1String("The controller has sent no")),
            qPrintable(reasons.first()));

    if (stop)
        queue.setStopUnderWay(nullptr);
    else
        status.handleResponseLine(idleReport);
    QVERIFY(queue.push(Command::create(text)));
}

void TestSendQueue::waitingLinesAreRefusedWhenTheyMayNotGo_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("the reports fall silent") << false;
    QTest::newRow("a stop begins") << true;
}

// Lines that wait for room in the controller's buffer when the reports fall
// silent or a stop begins are refused then, in their order, and never
// written; a query behind them still goes.
void TestSendQueue::waitingLinesAreRefusedWhenTheyMayNotGo()
{
    QFETCH(bool, stop);
    QueueLink link;
    QVERIFY(link.open());
    QVERIFY(link.report(idleReport.toLatin1()));
    link.peer.setAutoOk(false);
    for (int i = 0; i < 10; ++i)
        link.push(QStringLiteral("G1X%1.00000").arg(100 + i)); // 12 characters
    link.push(QStringLiteral("$G"));
    QCOMPARE(link.queue.sentCount(), 7);
    QTRY_COMPARE(link.peer.lines().size(), 7);
    QStringList refused;
    connect(link.queue.events(), &QueueEvents::commandRefused, this,
        [&refused](const TCommand &command, const QString &) { refused << command->text(); });

    QObject stopUnderWay;
    if (stop)
        link.queue.setStopUnderWay(&stopUnderWay);
    else
        silence(link.status);
    QCOMPARE(refused,
        QStringList({ QStringLiteral("G1X107.00000"), QStringLiteral("G1X108.00000"),
            QStringLiteral("G1X109.00000") }));
    QCOMPARE(link.queue.queuedCount(nullptr), 1);

    // Room again: the query goes, and a query pushed after it, but none of
    // the refused lines.
    for (const Line &line : link.peer.lines())
        link.peer.reply(line, "ok");
    link.peer.setAutoOk(true);
    QTRY_COMPARE(link.queue.queuedCount(nullptr), 0);
    link.push(QStringLiteral("$I"));
    QTRY_COMPARE(link.peer.lines().size(), 9);
    QCOMPARE(link.peer.lines().at(7).text, QByteArray("$G"));
    QCOMPARE(link.peer.lines().at(8).text, QByteArray("$I"));
    QCOMPARE(refused.size(), 3);
}

void TestSendQueue::aLineThatMayActActsUntilReportsShowWhatItDoes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("acts");
    const QStringList oldIdle { idleReport };
    const QStringList twoAtOnce { idleReport, idleReport };
    const QStringList pollApart { idleReport, poll, idleReport };
    const QStringList moving { runReport };
    QTest::newRow("a move, one old Idle after its answer") << "G0 X1" << false << oldIdle << true;
    QTest::newRow("a move, two Idle with no poll between") << "G0 X1" << false << twoAtOnce << true;
    QTest::newRow("a move, Idle a poll apart") << "G0 X1" << false << pollApart << false;
    QTest::newRow("a move, then Run") << "G0 X1" << false << moving << false;
    QTest::newRow("a jog, one old Idle") << "$J=G91X1F100" << false << oldIdle << true;
    QTest::newRow("a jog, Idle a poll apart") << "$J=G91X1F100" << false << pollApart << false;
    QTest::newRow("a homing cycle, one old Idle") << "$H" << false << oldIdle << true;
    QTest::newRow("a move dropped unanswered, Idle a poll apart")
        << "G0 X1" << true << pollApart << false;
    QTest::newRow("a parser-state read") << "$G" << false << oldIdle << false;
}

// The controller answers a line once it has planned it, and may report its
// state from before the line's cycle right after the answer: what the line
// does shows only in a report of motion, or in reports at rest a poll period
// apart.
void TestSendQueue::aLineThatMayActActsUntilReportsShowWhatItDoes()
{
    QFETCH(QString, text);
    QFETCH(bool, dropped);
    QFETCH(QStringList, after);
    QFETCH(bool, acts);
    SeenStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    status.handleResponseLine(idleReport);
    const TCommand command = Command::create(text);
    QVERIFY(queue.push(command));
    const bool mayAct = text != QLatin1String("$G");
    const int number = queue.numberOf(command.data());
    if (dropped)
        queue.remove(true, nullptr);
    QCOMPARE(queue.hasActedSinceReport(), mayAct);
    status.handleResponseLine(idleReport);
    QCOMPARE(queue.hasActedSinceReport(), mayAct);

    queue.handleResponseLine(framed(QStringLiteral("ok"), number));
    QCOMPARE(queue.hasActedSinceReport(), mayAct);
    take(status, after);
    QCOMPARE(queue.hasActedSinceReport(), acts);
}

void TestSendQueue::aCycleStartActsUntilReportsShowWhatItDoes_data()
{
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("acts");
    const QString held = QStringLiteral("<Hold:0|MPos:0.000,0.000,0.000>");
    QTest::newRow("one Hold:0 after it") << QStringList { held } << true;
    QTest::newRow("Hold:0 a poll apart") << QStringList { held, poll, held } << false;
    QTest::newRow("then Run") << QStringList { runReport } << false;
}

// A held machine moves again on a cycle start; a report of Hold:0 may have
// been made before the controller read it.
void TestSendQueue::aCycleStartActsUntilReportsShowWhatItDoes()
{
    QFETCH(QStringList, after);
    QFETCH(bool, acts);
    SeenStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    status.handleResponseLine(QStringLiteral("<Hold:0|MPos:0.000,0.000,0.000>"));
    QVERIFY(!queue.hasResumedSinceReport());
    queue.noteCycleStart();
    QVERIFY(queue.hasResumedSinceReport());
    QVERIFY(queue.hasActedSinceReport());
    take(status, after);
    QCOMPARE(queue.hasResumedSinceReport(), acts);
    QCOMPARE(queue.hasActedSinceReport(), acts);
}

namespace {

// The refusals a queue gives, with their codes, as they come.
struct Refusals
{
    explicit Refusals(SendQueue &queue)
    {
        QObject::connect(queue.events(), &QueueEvents::commandRefused, &context,
            [this](const TCommand &command, const QString &reason) {
                texts << command->text();
                reasons << reason;
            });
    }
    QObject context;
    QStringList texts;
    QStringList reasons;
};

const QString holdReport = QStringLiteral("<Hold:0|MPos:0.000,0.000,0.000|FS:72,0>");

} // namespace

void TestSendQueue::aHomingLineThatCannotStartIsRefusedAtOnce_data()
{
    QTest::addColumn<QStringList>("reports");
    // Under way before it: nothing, or a jog of another sequence sent.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("reason");
    const QString notAtRest = QStringLiteral("it homes only from Idle or Alarm");
    QTest::newRow("in a feed hold") << QStringList { holdReport } << "" << notAtRest;
    QTest::newRow("in a hold under way")
        << QStringList { QStringLiteral("<Hold:1|MPos:0.000,0.000,0.000|FS:0,0>") } << ""
        << notAtRest;
    QTest::newRow("in the door's hold")
        << QStringList { QStringLiteral("<Door:0|MPos:0.000,0.000,0.000|FS:102,0>") } << ""
        << notAtRest;
    QTest::newRow("in check mode")
        << QStringList { QStringLiteral("<Check|MPos:0,0,0>") } << "" << notAtRest;
    QTest::newRow("in another sender's motion") << QStringList { runReport } << "" << notAtRest;
    QTest::newRow("while the machine jogs")
        << QStringList { QStringLiteral("<Jog|MPos:1.000,0.000,0.000|FS:300,0>") } << "sent"
        << notAtRest;
    QTest::newRow("asleep") << QStringList { QStringLiteral("<Sleep|MPos:0,0,0>") } << ""
                            << "The machine is Sleep";
}

// GRBL reads "$H" only at rest, and a homing line waits for nobody's lines
// but its own: one that could not start now is refused at once with its
// reason, never kept to home the machine whenever it comes to rest, and a
// line behind it goes.
void TestSendQueue::aHomingLineThatCannotStartIsRefusedAtOnce()
{
    QFETCH(QStringList, reports);
    QFETCH(QString, before);
    QFETCH(QString, reason);
    SeenStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    const auto other = SharedPtrDelayedDelete::makeShared<command::InternalContext>();
    const auto own = SharedPtrDelayedDelete::makeShared<command::InternalContext>();
    take(status, reports);
    if (before == QLatin1String("sent"))
        QVERIFY(queue.push(Command::create(QStringLiteral("$J=G91X10F300"), other)));
    Refusals refusals(queue);
    QSignalSpy sent(&queue, &SendQueue::actualSend);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    QVERIFY(!queue.push(Command::create(QStringLiteral("$H"), own)));
    QCOMPARE(refusals.texts, QStringList { QStringLiteral("$H") });
    QVERIFY2(refusals.reasons.first().contains(reason), qPrintable(refusals.reasons.first()));
    QVERIFY(queue.push(Command::create(QStringLiteral("$$"), own)));
    QCOMPARE(sent.count(), 1);
    QVERIFY(sent.first().first().toByteArray().startsWith("$$"));
}

// A homing line behind the lines typed before it waits for their answers
// and then for reports a poll apart that show the machine at rest, as GRBL
// takes "$H" only then; meanwhile, and while it homes, no line that may act
// goes behind it, whoever sends it: a query does, and a line that only sets
// the modes.
void TestSendQueue::aHomingLineWaitsForItsOwnLinesOnly()
{
    SeenStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    const auto console = SharedPtrDelayedDelete::makeShared<command::InternalContext>();
    const auto jog = SharedPtrDelayedDelete::makeShared<command::InternalContext>();
    const TCommand move = Command::create(QStringLiteral("G0 X5"), console);
    QVERIFY(queue.push(move));
    const TCommand homing = Command::create(QStringLiteral("$H"), console);
    QVERIFY(queue.push(homing));
    QVERIFY(!homing->isSent());
    Refusals refusals(queue);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    QVERIFY(!queue.push(Command::create(QStringLiteral("$J=G91X1F100"), jog)));
    QCOMPARE(refusals.texts, QStringList { QStringLiteral("$J=G91X1F100") });
    QVERIFY2(refusals.reasons.first().contains(QLatin1String("homing cycle waits")),
        qPrintable(refusals.reasons.first()));
    QVERIFY(queue.push(Command::create(QStringLiteral("G90G21"), jog)));

    // Answered once planned: the machine may still run the move.
    queue.handleResponseLine(framed(QStringLiteral("ok"), queue.numberOf(move.data())));
    support::runTurns(2);
    QVERIFY(!homing->isSent());
    take(status, { idleReport });
    support::runTurns(2);
    QVERIFY(!homing->isSent());
    take(status, { poll, idleReport });
    QTRY_VERIFY(homing->isSent());
    QVERIFY(queue.isHoming());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    QVERIFY(!queue.push(Command::create(QStringLiteral("G0 X10"), console)));
    QCOMPARE(refusals.texts.last(), QStringLiteral("G0 X10"));
    QVERIFY(queue.push(Command::create(QStringLiteral("$G"), console)));
}

void TestSendQueue::onlyTheModesGoBehindAWaitingHomingLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("goes");
    QTest::newRow("the modes") << QStringLiteral("G90G21") << true;
    QTest::newRow("the modes, spaced and in small letters") << QStringLiteral(" g21 g91 ") << true;
    QTest::newRow("a rapid in relative mode") << QStringLiteral("G91 G0 X5") << false;
    QTest::newRow("a move in the modal motion") << QStringLiteral("G90 X5") << false;
    QTest::newRow("a word after the modes") << QStringLiteral("G21 M3") << false;
}

// Behind a homing line that waits, a line of another sender goes only when
// it sets nothing but the units and the distance mode: a line that starts
// with them and moves is refused as any other that may act.
void TestSendQueue::onlyTheModesGoBehindAWaitingHomingLine()
{
    QFETCH(QString, line);
    QFETCH(bool, goes);
    SeenStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    const auto console = SharedPtrDelayedDelete::makeShared<command::InternalContext>();
    const auto other = SharedPtrDelayedDelete::makeShared<command::InternalContext>();
    QVERIFY(queue.push(Command::create(QStringLiteral("G0 X5"), console)));
    const TCommand homing = Command::create(QStringLiteral("$H"), console);
    QVERIFY(queue.push(homing));
    QVERIFY(!homing->isSent());
    Refusals refusals(queue);
    if (!goes)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    QCOMPARE(queue.push(Command::create(line, other)), goes);
    QCOMPARE(refusals.texts, goes ? QStringList() : QStringList { line });
}

// A homing line waiting behind its own move meets a hold: GRBL would refuse
// it, and it would wait for a resume nobody asked for. It is refused then.
void TestSendQueue::aWaitingHomingLineIsRefusedWhenTheMachineHolds()
{
    SeenStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    const auto console = SharedPtrDelayedDelete::makeShared<command::InternalContext>();
    const TCommand move = Command::create(QStringLiteral("G0 X50"), console);
    QVERIFY(queue.push(move));
    queue.handleResponseLine(framed(QStringLiteral("ok"), queue.numberOf(move.data())));
    take(status, { runReport });
    const TCommand homing = Command::create(QStringLiteral("$H"), console);
    QVERIFY(queue.push(homing));
    Refusals refusals(queue);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    take(status, { QStringLiteral("<Hold:1|MPos:2.000,0.000,0.000|FS:300,0>") });
    QCOMPARE(refusals.texts, QStringList { QStringLiteral("$H") });
    QVERIFY2(refusals.reasons.first().contains(QLatin1String("it homes only from Idle")),
        qPrintable(refusals.reasons.first()));
    QCOMPARE(queue.queuedCount(nullptr), 0);
    take(status, { holdReport, poll, holdReport });
    support::runTurns(2);
    QVERIFY(!homing->isSent());
}

// A homing line whose own lines never come to an end is not kept: past its
// wait without an answer or a sign of motion it is refused, and says why.
void TestSendQueue::aWaitingHomingLineIsRefusedPastItsWait()
{
    SeenStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    queue.setHomingRestWaitMs(200);
    const auto console = SharedPtrDelayedDelete::makeShared<command::InternalContext>();
    QVERIFY(queue.push(Command::create(QStringLiteral("G4 P600"), console)));
    const TCommand homing = Command::create(QStringLiteral("$H"), console);
    QVERIFY(queue.push(homing));
    Refusals refusals(queue);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    QTRY_VERIFY_WITH_TIMEOUT(!refusals.texts.isEmpty(), support::waitBoundMs);
    QCOMPARE(refusals.texts, QStringList { QStringLiteral("$H") });
    QVERIFY2(refusals.reasons.first().contains(QLatin1String("not seen at rest within")),
        qPrintable(refusals.reasons.first()));
    QVERIFY(!homing->isSent());
}

void TestSendQueue::aHomingLinesWaitStartsAnewWhileItsLinesComeToAnEnd_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the answer to a line before it") << QStringLiteral("ok") << false;
    QTest::newRow("a report of the machine on its way")
        << QStringLiteral("<Run|MPos:2.000,0.000,0.000|FS:600,0>") << false;
    QTest::newRow("a report of the machine where it was")
        << QStringLiteral("<Run|MPos:0.000,0.000,0.000|FS:600,0>") << true;
}

// A homing line's wait runs out only without a sign of its lines coming to
// an end: an answer to one of them, or a report of the machine further on,
// that comes in the turn its wait would end starts the wait anew. A report
// that shows the machine where it was is no such sign.
void TestSendQueue::aHomingLinesWaitStartsAnewWhileItsLinesComeToAnEnd()
{
    QFETCH(QString, event);
    QFETCH(bool, refused);
    constexpr int waitMs = 200;
    SeenStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    queue.setHomingRestWaitMs(waitMs);
    const auto console = SharedPtrDelayedDelete::makeShared<command::InternalContext>();
    const TCommand first = Command::create(QStringLiteral("G0 X50"), console);
    const TCommand second = Command::create(QStringLiteral("G0 X60"), console);
    QVERIFY(queue.push(first));
    QVERIFY(queue.push(second));
    queue.handleResponseLine(framed(QStringLiteral("ok"), queue.numberOf(first.data())));
    const TCommand homing = Command::create(QStringLiteral("$H"), console);
    QVERIFY(queue.push(homing));
    Refusals refusals(queue);
    // The wait's time passes while the station is busy elsewhere; the event
    // comes in the same turn as the wait's end.
    QThread::msleep(waitMs + 50);
    if (event == QLatin1String("ok"))
        queue.handleResponseLine(framed(event, queue.numberOf(second.data())));
    else
        take(status, { event });
    if (refused)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    QVERIFY(support::passTimersDueWithin(waitMs / 2));
    QCOMPARE(refusals.texts, refused ? QStringList { QStringLiteral("$H") } : QStringList());
    QVERIFY(!homing->isSent());
}

void TestSendQueue::aReportOfMotionSaysTheMachineIsNotHoming_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("homing");
    QTest::newRow("Idle, made before the cycle") << idleReport << true;
    QTest::newRow("Run") << runReport << false;
    QTest::newRow("a hold") << QStringLiteral("<Hold:1|MPos:1.000,0.000,0.000|FS:300,0>") << false;
    QTest::newRow("the door's hold")
        << QStringLiteral("<Door:2|MPos:1.000,0.000,0.000|FS:300,0>") << false;
}

// GRBL reports nothing while it homes: a report of motion or a hold after
// the homing line says the line started no homing cycle.
void TestSendQueue::aReportOfMotionSaysTheMachineIsNotHoming()
{
    QFETCH(QString, report);
    SeenStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    const TCommand homing = Command::create(QStringLiteral("$H"));
    QVERIFY(queue.push(homing));
    QVERIFY(homing->isSent());
    QVERIFY(queue.isHoming());
    take(status, { report });
    QTEST(queue.isHoming(), "homing");
}

void TestSendQueue::mobileAppModeLetsOnlyItsCommandsPass()
{
    QueueLink link;
    QVERIFY(link.open());
    QVERIFY(link.report("<Idle|MPG:1>"));
    QTRY_VERIFY(link.status.isMobileAppMode());
    QCOMPARE(link.queue.push(Command::create(QStringLiteral("$mpg=0"))), true);
    QCOMPARE(link.queue.push(Command::create(QStringLiteral("G0X0"))), false);
    QCOMPARE(link.queue.push(Command::create(QStringLiteral("$MPG=1"))), false);
    QCOMPARE(link.queue.push(Command::create(QStringLiteral("$bt"))), true);
    QTRY_COMPARE(link.peer.lines().size(), 2);
    QCOMPARE(link.peer.lines().at(0).text, QByteArray("$MPG=0"));
    QCOMPARE(link.peer.lines().at(1).text, QByteArray("$BT"));
}

void TestSendQueue::unknownModeEmptiesTheQueue()
{
    SeenStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    for (int i = 0; i < 10; ++i)
        queue.push(Command::create(QStringLiteral("G1X%1.00000").arg(100 + i)));
    QCOMPARE(queue.sentCount(), 7);
    QCOMPARE(queue.queuedCount(nullptr), 3);
    status.handleResponseLine(QStringLiteral("<Idle|MPG:2>"));
    QTest::ignoreMessage(QtWarningMsg, "[queue] Unknown app mode, ignore command [ \"G0\" ]!");
    QCOMPARE(queue.push(Command::create(QStringLiteral("g0"))), false);
    QCOMPARE(queue.sentCount(), 0);
    QCOMPARE(queue.queuedCount(nullptr), 0);
}

// Until the controller has answered in the framing, a line that goes would
// reach a controller that may run the frame's digits as part of it.
void TestSendQueue::linesAreRefusedUntilAReplyCarriesItsFrame()
{
    QueueLink link;
    QVERIFY(QTest::qWaitFor([&link] { return link.connection.isOpen(); }, support::waitBoundMs));
    QSignalSpy refusals(link.queue.events(), &QueueEvents::commandRefused);
    QSignalSpy framing(&link.queue, &SendQueue::framingChanged);
    link.peer.setAutoOk(false);

    const TCommand early = Command::create(QStringLiteral("G0 X10"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    QVERIFY(!link.queue.push(early));
    QCOMPARE(refusals.count(), 1);
    QCOMPARE(refusals.at(0).at(0).value<TCommand>(), early);
    QVERIFY2(refusals.at(0).at(1).toString().contains(QLatin1String("not yet answered")),
        qPrintable(refusals.at(0).at(1).toString()));
    QTRY_VERIFY(early->isError());
    QCOMPARE(
        command::makeCommandError(early).code(), int(error::SendQueueCategory::FramingNotShown));
    QCOMPARE(link.queue.queuedCount(nullptr), 0); // refused, not held

    // Real-time bytes and the identification pass.
    QVERIFY(link.queue.push(SharedPtrDelayedDelete::makeShared<Command>(
        '!', QStringLiteral("feed hold"), command::CommandContext::Ptr())));
    // With no framed line waiting for its answer, an unframed "ok" answers
    // none of the station's: it says nothing of the framing.
    QSignalSpy received(&link.connection, &connection::Connection::onLine);
    link.peer.sendLine("ok");
    QVERIFY(received.wait(support::waitBoundMs));
    QCOMPARE(framing.count(), 0);
    const TCommand query = Command::create(QStringLiteral("$458"));
    QVERIFY(link.queue.push(query));
    QTRY_COMPARE(link.peer.lines().size(), 1);
    QCOMPARE(link.peer.lines().at(0).text, QByteArray("$458"));
    QCOMPARE(link.peer.realtimeBytes(), QByteArray("!"));
    QCOMPARE(framing.count(), 0);
    // A late answer to a line the queue no longer holds carries a frame all
    // the same: it is no unframed answer.
    link.peer.sendRaw("ok" + support::FakeController::frame(206) + "\r\n");

    link.peer.reply(link.peer.lines().at(0), "$458=1234");
    link.peer.reply(link.peer.lines().at(0), "ok");
    QTRY_VERIFY(query->isOk());
    QCOMPARE(link.queue.framing(), SendQueue::Framing::Taken);
    QCOMPARE(framing.count(), 1);

    QVERIFY(link.push(QStringLiteral("G0 X10")));
    QTRY_COMPARE(link.peer.lines().size(), 2);
    QCOMPARE(link.peer.lines().at(1).text, QByteArray("G0 X10"));
    QCOMPARE(refusals.count(), 1);
}

// Plain GRBL drops the frame's bytes and answers without them: the first
// such answer ends the framing for the link, and nothing but real-time
// bytes goes to it, the identification included, until a new link.
void TestSendQueue::anUnframedAnswerLeavesOnlyRealtimeBytesForTheLink()
{
    QueueLink link;
    link.peer.setPlainGrblWire(true);
    link.peer.setResponder([&link](const Line &line) { link.peer.reply(line, "error:3"); });
    QVERIFY(QTest::qWaitFor([&link] { return link.connection.isOpen(); }, support::waitBoundMs));
    QSignalSpy refusals(link.queue.events(), &QueueEvents::commandRefused);
    QSignalSpy framing(&link.queue, &SendQueue::framingChanged);

    const TCommand query = Command::create(QStringLiteral("$458"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    QVERIFY(link.queue.push(query));
    QTRY_VERIFY(query->isError());
    QCOMPARE(link.queue.framing(), SendQueue::Framing::NotTaken);
    QCOMPARE(framing.count(), 1);
    const error::Error error = command::makeCommandError(query);
    QCOMPARE(error.code(), int(error::SendQueueCategory::FramingNotTaken));
    QVERIFY2(error.message().contains(QLatin1String("plain GRBL")), qPrintable(error.message()));
    QCOMPARE(link.queue.sentCount(), 0);
    // The frame's digits joined the line on this wire.
    QCOMPARE(link.peer.lineTexts(), QList<QByteArray> { "$458001" });

    for (const QString &text : { QStringLiteral("$458"), QStringLiteral("$I"),
             QStringLiteral("G0 X10"), QStringLiteral("$X") }) {
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] Command not sent")));
        QVERIFY2(!link.queue.push(Command::create(text)), qPrintable(text));
    }
    QCOMPARE(refusals.count(), 4);
    QVERIFY(link.queue.push(SharedPtrDelayedDelete::makeShared<Command>(
        char(0x85), QStringLiteral("jog cancel"), command::CommandContext::Ptr())));
    QTRY_COMPARE(link.peer.realtimeBytes(), QByteArray("\x85"));
    QTest::qWait(50);
    QCOMPARE(link.peer.lineTexts(), QList<QByteArray> { "$458001" });

    // A new link may lead to another controller.
    link.queue.forgetFraming();
    QVERIFY(link.queue.push(Command::create(QStringLiteral("$458"))));
    QTRY_COMPARE(link.peer.lines().size(), 2);
}

void TestSendQueue::mobileAppLinesPassUntilAnUnframedAnswer_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("release") << "$MPG=0";
    QTest::newRow("Bluetooth query") << "$BT";
}

// An app that holds the controller from the connect on keeps the
// identification back, and with it the framing: its lines pass all the
// same. Plain GRBL reads them with the frame's digits and refuses them
// unframed, as any "$" line it does not know.
void TestSendQueue::mobileAppLinesPassUntilAnUnframedAnswer()
{
    QFETCH(QString, text);
    QueueLink link;
    link.peer.setPlainGrblWire(true);
    link.peer.setResponder([&link](const Line &line) { link.peer.reply(line, "error:2"); });
    QVERIFY(QTest::qWaitFor([&link] { return link.connection.isOpen(); }, support::waitBoundMs));
    QVERIFY(link.report("<Idle|MPG:1>"));
    QTRY_VERIFY(link.status.isMobileAppMode());

    const TCommand line = Command::create(text);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    QVERIFY(link.queue.push(line));
    QTRY_VERIFY(line->isError());
    QCOMPARE(link.peer.lineTexts(), QList<QByteArray> { text.toLatin1() + "001" });
    QCOMPARE(link.queue.framing(), SendQueue::Framing::NotTaken);
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] Command not sent")));
    QVERIFY(!link.queue.push(Command::create(text)));
}

void TestSendQueue::strictOrder()
{
    SeenStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    QSignalSpy sent(&queue, &SendQueue::actualSend);
    // Counted, not spied: a spy would hold the commands and keep them from ending.
    int announced = 0;
    connect(queue.events(), &QueueEvents::commandSent, this, [&announced] { ++announced; });
    QStringList written;
    connect(queue.events(), &QueueEvents::commandWritten, this,
        [&written](const TCommand &command) { written << command->text(); });
    QList<TCommand> held;
    for (int i = 0; i < 6; ++i)
        held.append(Command::create(QStringLiteral("G1X%1.00000").arg(100 + i)));
    held.append(Command::create(QStringLiteral("G1X1 (%1)").arg(QString(20, QLatin1Char('a')))));
    held.append(Command::create(QStringLiteral("G0")));
    for (const TCommand &command : held)
        QVERIFY(queue.push(command));
    // The long one (33 bytes) does not fit beside 108; the short one behind
    // it would, and waits all the same.
    QCOMPARE(sent.count(), 6);
    QCOMPARE(announced, 6);
    QCOMPARE(queue.queuedCount(nullptr), 2);
    // Announced as written once the sending call is over, each once, in order.
    QVERIFY(written.isEmpty());
    support::runTurns(1);
    QCOMPARE(written.size(), 6);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(written.at(i), held.at(i)->text());

    QVERIFY(queue.handleResponseLine(framed(QStringLiteral("ok"), 1)));
    QCOMPARE(queue.sentCount(), 5);
    support::runTurns(2);
    QCOMPARE(sent.count(), 6); // answered but still held here: not done yet

    held.removeFirst(); // done: the long one fits now, the short one still waits
    support::runTurns(2);
    QCOMPARE(sent.count(), 7);
    QVERIFY(sent.last().at(0).toByteArray().startsWith("G1X1 (AAAA"));
    QCOMPARE(queue.queuedCount(nullptr), 1);
    QCOMPARE(written.size(), 7);
    QVERIFY(written.last().startsWith(QLatin1String("G1X1 (AAAA")));
}

void TestSendQueue::repliesAndFinalPrefixes()
{
    SeenStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    const TCommand command = Command::create(QStringLiteral("$#"));
    queue.push(command);

    QVERIFY(!queue.handleResponseLine(QStringLiteral("ok"))); // no frame: not ours
    QVERIFY(!queue.handleResponseLine(framed(QStringLiteral("ok"), 9)));
    QVERIFY(queue.handleResponseLine(framed(QStringLiteral("[G54:0,0,0]"), 1)));
    QVERIFY(queue.handleResponseLine(framed(QStringLiteral("OK"), 1)));
    QCOMPARE(queue.sentCount(), 1); // "OK" is no final reply here
    QVERIFY(command->isOk());
    QVERIFY(queue.handleResponseLine(framed(QStringLiteral("ok"), 1)));
    QCOMPARE(queue.sentCount(), 0);
    QCOMPARE(command->responses(), (QStringList { "[G54:0,0,0]", "OK", "ok" }));
    // With nothing sent, a reply goes on along the chain.
    QVERIFY(!queue.handleResponseLine(framed(QStringLiteral("ok"), 1)));
}

void TestSendQueue::timeoutGivesTheCommandUp()
{
    SeenStatus status;
    SendQueue queue(&status);
    const TCommand silent = Command::create(QStringLiteral("$I"));
    silent->setResponseTimeout(30);
    queue.push(silent);
    QCOMPARE(queue.sentBytes(), 8);
    QTRY_COMPARE(queue.sentCount(), 0);
    QVERIFY(silent->responses().isEmpty());
    // Given up on, its line may still wait in the controller's buffer.
    QCOMPARE(queue.sentBytes(), 8);
    QCOMPARE(queue.droppedUnansweredBytes(), 8);
}

void TestSendQueue::droppedLinesFillTheBufferUntilTheControllerIsDone_data()
{
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<QString>("stateAtDrop");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("stillDropped");
    const QString idle = QStringLiteral("<Idle|MPos:0,0,0>");
    const QString hold = QStringLiteral("<Hold:0|MPos:0,0,0>");
    const auto ok = [](int number) { return framed(QStringLiteral("ok"), number); };
    // Seven lines of 18 bytes, numbers 1 to 7, went out and were dropped.
    QTest::newRow("cleared, then a hold")
        << false << QString() << QStringList { hold, hold, hold } << 7 * 18;
    QTest::newRow("cleared, then one Idle report")
        << false << QString() << QStringList { idle } << 7 * 18;
    QTest::newRow("cleared, then two Idle reports")
        << false << QString() << QStringList { idle, idle } << 0;
    QTest::newRow("cleared, then each answered")
        << false << QString()
        << QStringList { ok(1), ok(2), framed(QStringLiteral("[GC:G0 G21]"), 3), ok(3), ok(4),
               ok(5), framed(QStringLiteral("error:9"), 6), ok(7) }
        << 0;
    QTest::newRow("cleared, one left unanswered")
        << false << QString() << QStringList { ok(1), ok(2), ok(3), ok(4), ok(5), ok(6) } << 18;
    QTest::newRow("timed out, then a hold")
        << true << QString() << QStringList { hold, hold, hold } << 7 * 18;
    // Checking lines without moving, a controller reads its buffer at once.
    QTest::newRow("cleared in check mode")
        << false << QStringLiteral("<Check|MPos:0,0,0>") << QStringList() << 0;
    QTest::newRow("timed out, then two Idle reports")
        << true << QString() << QStringList { idle, idle } << 0;
}

// A controller that keeps its buffer over a stop (a feed hold) still holds
// the lines the station dropped: until they are answered or the controller
// is seen at rest, nothing but real-time bytes goes past the limit, and
// their numbers stay taken, so that a late answer ends no other command.
void TestSendQueue::droppedLinesFillTheBufferUntilTheControllerIsDone()
{
    QFETCH(bool, timedOut);
    QFETCH(QString, stateAtDrop);
    QFETCH(QStringList, lines);
    QFETCH(int, stillDropped);
    SeenStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    QSignalSpy sent(&queue, &SendQueue::actualSend);
    QList<TCommand> held;
    for (int i = 0; i < 7; ++i) {
        held << Command::create(QStringLiteral("G1X%1.00000").arg(100 + i));
        if (timedOut)
            held.last()->setResponseTimeout(1);
        queue.push(held.last());
    }
    QCOMPARE(queue.sentBytes(), 7 * 18);
    if (!stateAtDrop.isEmpty())
        status.handleResponseLine(stateAtDrop);
    if (timedOut)
        QTRY_COMPARE(queue.sentCount(), 0);
    else
        queue.remove(true, nullptr);
    held.clear();
    QCOMPARE(queue.sentCount(), 0);
    QCOMPARE(queue.sentBytes(), stateAtDrop.isEmpty() ? 7 * 18 : 0);

    // Eight bytes more than the dropped lines leave room for.
    const TCommand next = Command::create(QStringLiteral("$G"));
    queue.push(next);
    QCOMPARE(sent.count(), stateAtDrop.isEmpty() ? 7 : 8);
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1Char('<')))
            status.handleResponseLine(line);
        else
            QVERIFY(queue.handleResponseLine(line));
    }
    support::runTurns(2);
    QCOMPARE(queue.droppedUnansweredBytes(), stillDropped);
    const bool fits = stillDropped + 8 <= SendQueue::defaultLimit;
    QCOMPARE(sent.count(), fits ? 8 : 7);
    QCOMPARE(queue.sentBytes(), stillDropped + (fits ? 8 : 0));
    if (!fits)
        return;
    // A late answer of the line still dropped ends nothing else.
    if (stillDropped > 0)
        QVERIFY(queue.handleResponseLine(framed(QStringLiteral("ok"), 7)));
    QVERIFY(!next->isOk());
    QVERIFY(queue.handleResponseLine(framed(QStringLiteral("ok"), 8)));
    QVERIFY(next->isOk());
    QCOMPARE(queue.sentBytes(), 0);
}

void TestSendQueue::blockers()
{
    SeenStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    queue.setBlocked(true, false, SendQueue::ConnectionBlock);
    queue.setBlocked(true, false, SendQueue::ResetBlock);
    QVERIFY(!queue.push(Command::create(QStringLiteral("g0"))));

    queue.setBlocked(false, false, SendQueue::ConnectionBlock);
    {
        const auto restore = queue.scopedUnblock(SendQueue::ResetBlock);
        QVERIFY(!queue.isBlocked());
        QVERIFY(queue.push(Command::create(QStringLiteral("g0"))));
        restore();
    }
    QVERIFY(queue.isBlocked());
    QCOMPARE(queue.sentCount(), 1);

    queue.setBlocked(true, false, SendQueue::ConnectionBlock);
    queue.setBlocked(false, true, SendQueue::ResetBlock);
    QVERIFY(queue.isBlocked()); // the connection blocker stays
    QCOMPARE(queue.sentCount(), 0);
}

void TestSendQueue::removeByContext()
{
    SeenStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    auto mine = SharedPtrDelayedDelete::makeShared<command::CommandContext>();
    auto other = SharedPtrDelayedDelete::makeShared<command::CommandContext>();
    for (int i = 0; i < 10; ++i)
        queue.push(
            Command::create(QStringLiteral("G1X%1.00000").arg(100 + i), i % 2 ? mine : other));
    QCOMPARE(queue.queuedCount(mine.data()), 2);
    QCOMPARE(queue.queuedCount(other.data()), 1);

    queue.remove(false, mine.data());
    QCOMPARE(queue.queuedCount(mine.data()), 0);
    QCOMPARE(queue.sentCount(), 7);
    queue.remove(true, mine.data());
    QCOMPARE(queue.sentCount(), 4);
    QCOMPARE(queue.queuedCount(nullptr), 1);
    // The three taken out unanswered still count.
    QCOMPARE(queue.sentBytes(), 4 * 18 + 3 * 18);
    QCOMPARE(queue.droppedUnansweredBytes(), 3 * 18);
}

void TestSendQueue::senderSplitsLinesAndReturnsRefusedCommands()
{
    SeenStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    CncDataProvider provider;
    provider.setObject<ISendQueue>(provider.sendQueue, &queue);
    command::CommandSender sender(&provider);
    QSignalSpy sent(&queue, &SendQueue::actualSend);

    sender.sendMultiline(QStringLiteral("G0X0\r\n\r\nG1X5\n"), sender.ownContext());
    QCOMPARE(sent.count(), 2);
    QCOMPARE(sent.at(0).at(0).toByteArray(),
        QByteArray("G0X0\xC0"
                   "001\xC0\r"));
    QCOMPARE(sent.at(1).at(0).toByteArray(),
        QByteArray("G1X5\xC0"
                   "002\xC0\r"));

    queue.setBlocked(true, false, SendQueue::ConnectionBlock);
    const TCommand refused = sender.send(QStringLiteral("g0"));
    QVERIFY(refused);
    QVERIFY(!refused->isSent());
    QCOMPARE(refused->context(), sender.ownContext());
}

// The controller takes its real-time bytes ('?', '!', '~', 0x18, the
// board's 0x19 and every byte from 0x80) out of the stream wherever they
// stand: the written line carries none but its frame's.
void TestSendQueue::noByteOfALineIsARealtimeByte_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain line") << "g1 x10" << QByteArray("G1 X10");
    QTest::newRow("feed hold in a comment") << "G1 X10 (check!)" << QByteArray("G1 X10 (CHECK )");
    QTest::newRow("status query") << "(why?)" << QByteArray("(WHY )");
    QTest::newRow("cycle start alone") << "~" << QByteArray(" ");
    QTest::newRow("soft reset in a comment")
        << QStringLiteral("G4 P0 (note \x18)") << QByteArray("G4 P0 (NOTE  )");
    QTest::newRow("soft reset in code") << QStringLiteral("G1 X0 \x18") << QByteArray("G1 X0  ");
    QTest::newRow("the board's stop") << QStringLiteral("(stop \x19)") << QByteArray("(STOP  )");
    QTest::newRow("jog cancel") << QStringLiteral("(%1)").arg(QChar(0x85)) << QByteArray("( )");
    QTest::newRow("no-break space") << QStringLiteral("(a\u00A0b)") << QByteArray("(A B)");
    QTest::newRow("degree sign") << QStringLiteral("(45\u00B0)") << QByteArray("(45 )");
    QTest::newRow("above latin-1") << QStringLiteral("(a\u2192b)") << QByteArray("(A B)");
}

void TestSendQueue::noByteOfALineIsARealtimeByte()
{
    QFETCH(QString, given);
    QFETCH(QByteArray, line);
    SeenStatus status;
    SendQueue queue(&status);
    takeFraming(queue);
    QSignalSpy sent(&queue, &SendQueue::actualSend);
    queue.push(Command::create(given));
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).at(0).toByteArray(),
        line
            + QByteArray("\xC0"
                         "001\xC0\r"));
}

QTEST_GUILESS_MAIN(TestSendQueue)
// A line queued behind 40,000 waiting lines costs what one behind a
// thousand costs: queueing reads no pass over the waiting lines, which made
// a job of 100,000 lines take minutes to queue. The rule is a ratio of the
// processor time of batches, the cheapest of three at either depth, so a
// slow or busy machine weighs on both alike.
void TestSendQueue::queueingALineCostsTheSameBehindALongQueue()
{
    QueueLink link;
    QVERIFY(link.open());
    link.peer.setAutoOk(false);
    constexpr int batch = 2000;
    const auto cheapestOfThree = [&link] {
        double cheapest = 0;
        for (int round = 0; round < 3; ++round) {
            const double start = support::threadCpuSeconds();
            for (int i = 0; i < batch; ++i)
                link.push(QStringLiteral("G1X%1").arg(i % 100));
            const double cpu = support::threadCpuSeconds() - start;
            cheapest = round == 0 ? cpu : std::min(cheapest, cpu);
        }
        return cheapest;
    };
    const double shallow = cheapestOfThree();
    while (link.queue.queuedCount(nullptr) < 40000)
        link.push(QStringLiteral("G1X1"));
    const double deep = cheapestOfThree();
    QVERIFY2(deep < 3 * shallow,
        qPrintable(QStringLiteral("a batch of %1 lines queued behind %2 lines took %3 times the "
                                  "processor time of one behind fewer than %4")
                       .arg(batch)
                       .arg(40000)
                       .arg(deep / shallow)
                       .arg(3 * batch)));
}

#include "tst_sendqueue.moc"
