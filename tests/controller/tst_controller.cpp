#include "controller/cncparserstate.h"
#include "controller/command/resetcommand.h"
#include "controller/commandcategory.h"
#include "controller/coordinatesystem.h"
#include "controller/freshreport.h"
#include "controller/mainresponsehandler.h"
#include "support/controllerlink.h"
#include "support/eventloop.h"
#include "support/markedlines.h"
#include "support/messagelog.h"
#include "support/waitbound.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace controller;
using support::ControllerLink;
using Line = support::FakeController::Line;

namespace {

int polls(const support::FakeController &peer) { return int(peer.realtimeBytes().count('?')); }

BackgroundTaskAttributes task(const QString &uuid, int frequency)
{
    BackgroundTaskAttributes attributes;
    attributes.uuid.setValue(uuid);
    attributes.frequency.setValue(frequency);
    attributes.enabled.setValue(true);
    return attributes;
}

} // namespace

class TestController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void registryReachesTheParts();
    void pollsOnlyWhileOpen();
    void pollSlowsAfterTenUnansweredPolls_data();
    void pollSlowsAfterTenUnansweredPolls();
    void noPollWhileResetWaits();
    void silenceIsTheControllersNotTheStations();
    void aReportEveryFourthPollIsNoSilence();
    void aResetRestartsTheSilence();
    void homingIsNoSilence();
    void aFreshReportAnswersALaterPoll();
    void validStatusOnlyAfterAReport();
    void replyRouting();
    void anAlarm3NamesTheStationsOwnReset_data();
    void anAlarm3NamesTheStationsOwnReset();
    void parserStateQuery();
    void millimetreLinesKnowTheModes_data();
    void millimetreLinesKnowTheModes();
    void sameBackgroundTaskListChangesNothing();
};

void TestController::registryReachesTheParts()
{
    Controller controller;
    QVERIFY(controller.info.object());
    QVERIFY(controller.config.object());
    QVERIFY(controller.status.object());
    QVERIFY(controller.sendQueue.object());
    QVERIFY(controller.connection.object());
    QVERIFY(controller.grblParams.object());
    QVERIFY(controller.coordinateSystem.object());
    QVERIFY(controller.axes.object());
    QVERIFY(controller.workPosition.object());
    QVERIFY(controller.parserState.object());
    // The queue holds everything back until a connection opens.
    QCOMPARE(controller.send(QStringLiteral("G0X1"))->isSent(), false);
    QVERIFY(dynamic_cast<SendQueue *>(controller.sendQueue.object())->isBlocked());
    QVERIFY(!controller.isOnlineWithoutMpg());
    // A reset needs a link; without one the queue stays held.
    QSignalSpy reseting(&controller, &Controller::reseting);
    controller.reset();
    QCOMPARE(reseting.count(), 0);
    QVERIFY(dynamic_cast<SendQueue *>(controller.sendQueue.object())->isBlocked());
    QCOMPARE(controller.send(QStringLiteral("G0X1"))->isSent(), false);
}

void TestController::pollsOnlyWhileOpen()
{
    ControllerLink link;
    QVERIFY(link.open());
    QTRY_VERIFY(polls(link.peer) >= 3);

    link.peer.dropConnection();
    QTRY_VERIFY(!link.controller.connection->isOpen());
    const int before = polls(link.peer);
    QTest::qWait(60);
    QCOMPARE(polls(link.peer), before);
    QVERIFY(link.queue()->isBlocked());
}

void TestController::pollSlowsAfterTenUnansweredPolls_data()
{
    QTest::addColumn<QByteArray>("answer");
    // Whether the answer counts as the polls' answer.
    QTest::addColumn<bool>("report");
    QTest::newRow("a report") << QByteArray("<Idle|MPos:0.000,0.000,0.000>") << true;
    // Lines say nothing of the machine's state.
    QTest::newRow("a message") << QByteArray("[MSG:Pgm End]") << false;
    QTest::newRow("an unmatched ok") << QByteArray("ok") << false;
}

// A controller that reports only when asked must still be asked after a
// silence, or the state freezes for the rest of the session.
void TestController::pollSlowsAfterTenUnansweredPolls()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, report);
    constexpr int intervalMs = 2;
    support::FakeController peer;
    peer.setResetBanner(support::BoardScript().banner);
    Controller controller;
    controller.setStatusPollInterval(intervalMs);
    controller.setTcpConnection(QStringLiteral("127.0.0.1"), peer.listenTcp());
    QTRY_COMPARE(polls(peer), Controller::maxUnansweredPolls);
    QElapsedTimer silence;
    silence.start();
    QTRY_COMPARE(polls(peer), Controller::maxUnansweredPolls + 2);
    // Two polls at the lower rate take two of its periods at least.
    QVERIFY2(silence.elapsed() >= Controller::slowPollTicks * intervalMs,
        qPrintable(QString::number(silence.elapsed())));

    QCOMPARE(controller.unansweredPolls(), Controller::maxUnansweredPolls);

    // A report restores the rate; no tick comes meanwhile to count again.
    controller.setStatusPollInterval(60 * 60 * 1000);
    peer.sendLine(answer);
    if (report) {
        QTRY_COMPARE(controller.unansweredPolls(), 0);
        return;
    }
    // Read in order: once the alarm behind it is in, so is the line.
    QSignalSpy errors(&controller, &Controller::responseError);
    peer.sendLine("ALARM:1");
    QVERIFY(errors.wait());
    QCOMPARE(controller.unansweredPolls(), Controller::maxUnansweredPolls);
}

void TestController::noPollWhileResetWaits()
{
    ControllerLink link;
    QVERIFY(link.open());
    link.peer.setResetBanner({});
    MainResponseHandler chain;
    auto reset = SharedPtrDelayedDelete::makeShared<command::ResetCommand>(
        &chain, command::CommandContext::Ptr());
    QVERIFY(link.queue()->push(reset));
    QTRY_COMPARE(link.peer.realtimeBytes().count('\x18'), 1);
    const int before = polls(link.peer);
    QTest::qWait(60);
    QCOMPARE(polls(link.peer), before);

    link.queue()->remove(true, nullptr);
    QTRY_VERIFY(polls(link.peer) > before);
}

// Reports that stop leave the machine's state unknown, whatever else the
// controller answers; a stall of the station's own event loop, which polled
// nothing meanwhile, does not: the silence is counted in the polls written.
void TestController::silenceIsTheControllersNotTheStations()
{
    ControllerLink link;
    QVERIFY(link.open());
    QSignalSpy silence(link.status(), &CncStatus::silenceChanged);
    // No report in flight when the loop stalls: the answer to a query sent
    // after the last one comes behind it.
    link.statusReport = [] { return QByteArray(); };
    QVERIFY(link.peer.waitPolls(1));
    const auto barrier = link.controller.send(QStringLiteral("$G"));
    QTRY_VERIFY(barrier->isOk());
    QThread::msleep(CncStatus::silenceMs(10) + 500);
    const quint64 ticks = link.status()->pollCount();
    QVERIFY(link.peer.waitPolls(3));
    QVERIFY2(link.status()->pollCount() - ticks < quint64(CncStatus::silenceMs(10) / 10),
        qPrintable(QString::number(link.status()->pollCount() - ticks)));
    QVERIFY(!link.status()->isSilent());
    QCOMPARE(silence.count(), 0);

    QVERIFY(silence.wait(CncStatus::silenceMs(10) * 5));
    QVERIFY(link.status()->isSilent());
    // Still answering lines.
    const auto read = link.controller.send(QStringLiteral("$G"));
    QTRY_VERIFY(read->isOk());
    QVERIFY(link.status()->isSilent());

    link.statusReport = nullptr;
    QVERIFY(silence.wait());
    QVERIFY(!link.status()->isSilent());
}

// The silence is the silence time without a report, not a few polls
// without one: a controller that answers every fourth poll is never silent.
void TestController::aReportEveryFourthPollIsNoSilence()
{
    ControllerLink link;
    QVERIFY(link.open());
    QSignalSpy silence(link.status(), &CncStatus::silenceChanged);
    int polled = 0;
    link.statusReport = [&polled] {
        return ++polled % 4 ? QByteArray() : QByteArray("<Idle|MPos:0.000,0.000,0.000>");
    };
    const quint64 ticks = link.status()->pollCount();
    const quint64 silenceTicks = quint64(CncStatus::silenceMs(10) / 10);
    QTRY_VERIFY_WITH_TIMEOUT(
        link.status()->pollCount() > ticks + 2 * silenceTicks, support::waitBoundMs);
    QCOMPARE(silence.count(), 0);
    QVERIFY(!link.status()->isSilent());
}

// A reset does not end the silence: a controller that has not reported
// since is silent after the silence time, and lines that may act wait for a
// report.
void TestController::aResetRestartsTheSilence()
{
    ControllerLink link;
    QVERIFY(link.open());
    QSignalSpy silence(link.status(), &CncStatus::silenceChanged);
    link.statusReport = [] { return QByteArray(); };
    QVERIFY(silence.wait(CncStatus::silenceMs(10) * 5));
    QVERIFY(link.status()->isSilent());

    QSignalSpy reseted(&link.controller, &Controller::reseted);
    link.controller.reset();
    QVERIFY(reseted.wait());
    QVERIFY(!link.status()->isSilent());
    // Not silent yet, but nothing reported since the reset: a move is
    // refused all the same.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    const auto early = link.controller.send(QStringLiteral("G0 X15"));
    QTRY_VERIFY(early->isError());
    QVERIFY2(early->responseText().contains(QLatin1String("since it was reset")),
        qPrintable(early->responseText()));
    QVERIFY(!link.writtenLines().contains("G0 X15"));
    QVERIFY(silence.wait(CncStatus::silenceMs(10) * 5));
    QVERIFY(link.status()->isSilent());
    link.peer.clearReceived();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    const auto refused = link.controller.send(QStringLiteral("G0 X20"));
    QTRY_VERIFY(refused->isError());
    // The poll after it has been read: the line was not written before it.
    QVERIFY(link.peer.waitPolls(2));
    QCOMPARE(link.writtenLines(), QList<QByteArray>());

    link.statusReport = nullptr;
    QVERIFY(silence.wait());
    const auto passed = link.controller.send(QStringLiteral("G0 X30"));
    QTRY_VERIFY(passed->isOk());
    QVERIFY(link.writtenLines().contains("G0 X30"));
    QVERIFY(!link.writtenLines().contains("G0 X20"));
}

// While the station's homing cycle is unanswered the controller reports
// nothing: the state is Home, not silent, and lines are not refused for the
// silence; the silence is counted from the cycle's answer.
void TestController::homingIsNoSilence()
{
    ControllerLink link;
    QVERIFY(link.open());
    QList<Line> homing;
    link.peer.setResponder([&](const Line &line) {
        if (line.text == "$H")
            homing << line;
        else
            link.peer.reply(line, "ok");
    });
    QSignalSpy silence(link.status(), &CncStatus::silenceChanged);
    link.controller.send(QStringLiteral("$H"));
    QTRY_COMPARE(homing.size(), 1);
    link.statusReport = [] { return QByteArray(); };
    const quint64 ticks = link.status()->pollCount();
    const quint64 silenceTicks = quint64(CncStatus::silenceMs(10) / 10);
    QTRY_VERIFY_WITH_TIMEOUT(
        link.status()->pollCount() > ticks + 2 * silenceTicks, support::waitBoundMs);
    QCOMPARE(silence.count(), 0);
    QVERIFY(link.status()->isHomingCycle());
    QCOMPARE(link.status()->status(), DeviceStatus::HOME);
    // Refused for the homing cycle, never for a silence.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
    const auto move = link.controller.send(QStringLiteral("G0 X5"));
    QTRY_VERIFY(move->isError());
    QVERIFY2(move->responseText().contains(QLatin1String("homing cycle waits")),
        qPrintable(move->responseText()));
    const auto query = link.controller.send(QStringLiteral("$G"));
    QTRY_VERIFY(query->isOk());

    link.peer.reply(homing.first(), "ok");
    QTRY_VERIFY(!link.status()->isHomingCycle());
    QVERIFY(!link.status()->isSilent());
    QVERIFY(silence.wait(CncStatus::silenceMs(10) * 5));
    QVERIFY(link.status()->isSilent());
    link.statusReport = nullptr;
    QVERIFY(silence.wait());
    QTRY_VERIFY(link.status()->isIdle());
}

// A report is fresh only when it answers a poll written after the question:
// the answer to the poll already on its way may have been made before.
void TestController::aFreshReportAnswersALaterPoll()
{
    ControllerLink link;
    QVERIFY(link.open());
    link.reportsHeld = true;
    const int polls = link.peer.realtimeBytes().count('?');
    QTRY_VERIFY(link.peer.realtimeBytes().count('?') > polls);
    // No poll for now: the last one stays on its way.
    link.controller.setStatusPollInterval(3600000);
    QObject receiver;
    QList<bool> told;
    whenFreshReport(&link.controller, &receiver, [&told](bool reported) { told << reported; });
    QSignalSpy reported(link.status(), &CncStatus::reported);
    link.peer.sendLine("<Idle|MPos:0.000,0.000,0.000>");
    QVERIFY(reported.wait(support::waitBoundMs));
    support::runTurns(2);
    QCOMPARE(told, QList<bool>());

    link.reportsHeld = false;
    link.controller.setStatusPollInterval(10);
    QTRY_COMPARE_WITH_TIMEOUT(told, QList<bool> { true }, support::waitBoundMs);
}

void TestController::validStatusOnlyAfterAReport()
{
    support::FakeController peer;
    peer.setResetBanner(support::BoardScript().banner);
    // The first two polls only: the link's reset waits for a report of rest
    // confirmed a poll later, and a report before the reset says nothing of
    // the controller after it.
    QObject::connect(&peer, &support::FakeController::realtimeReceived, &peer, [&peer](char b) {
        if (b == '?' && peer.realtimeBytes().count('?') <= 2)
            peer.sendLine("<Idle|MPos:0.000,0.000,0.000>");
    });
    Controller controller;
    QSignalSpy reseted(&controller, &Controller::reseted);
    controller.setTcpConnection(QStringLiteral("127.0.0.1"), peer.listenTcp());
    QVERIFY(reseted.wait(support::waitBoundMs));
    QVERIFY(controller.isOnlineWithoutMpg());
    QVERIFY(!controller.isOnlineWithValidStatus());
    peer.sendLine("<Idle|MPos:0.000,0.000,0.000>");
    QTRY_VERIFY(controller.isOnlineWithValidStatus());
    peer.sendLine("<Idle|MPos:0.000,0.000,0.000|MPG:1>");
    QTRY_VERIFY(!controller.isOnlineWithoutMpg());
}

void TestController::replyRouting()
{
    ControllerLink link;
    QVERIFY(link.open());
    QSignalSpy errors(&link.controller, &Controller::responseError);
    QSignalSpy floating(&link.controller, &Controller::floatingResponse);
    link.peer.setResponder([&link](const Line &line) { link.peer.reply(line, "error:20"); });

    // An error reply is announced and still completes its command.
    const command::TCommand command = link.controller.send(QStringLiteral("G5"));
    QSignalSpy answered(command.data(), &command::Command::receivedResponse);
    QVERIFY(answered.wait(support::waitBoundMs));
    QCOMPARE(command->firstResponse(), QStringLiteral("error:20"));
    QCOMPARE(errors.count(), 1);
    const auto error = errors.takeFirst().at(0).value<error::Error>();
    QCOMPARE(error.code(), 20);
    QCOMPARE(error::CommandCategory::type(error), int(error::CommandCategory::ErrorReply));

    // An alarm without a number is announced and then has nowhere to go.
    support::MessageLog log;
    link.peer.sendLine("ALARM:2");
    QVERIFY(errors.wait(support::waitBoundMs));
    QCOMPARE(error::CommandCategory::type(errors.takeFirst().at(0).value<error::Error>()),
        int(error::CommandCategory::AlarmReply));
    QTRY_VERIFY(log.warnings().join(QString()).contains(QLatin1String("Unhandled")));

    link.peer.sendLine("[MSG:'$H'|'$X' to unlock]");
    QVERIFY(floating.wait(support::waitBoundMs));
    QCOMPARE(floating.at(0).at(0).toString(), QStringLiteral("[MSG:'$H'|'$X' to unlock]"));
    QCOMPARE(errors.count(), 0);
}

void TestController::anAlarm3NamesTheStationsOwnReset_data()
{
    QTest::addColumn<QString>("reset");
    QTest::addColumn<QString>("named");
    QTest::newRow("the link's opening")
        << "opening"
        << "sent when the link opened once a report showed the machine at rest";
    QTest::newRow("the opening of a controller not seen")
        << "unseen"
        << "to a controller that had answered no status poll";
    QTest::newRow("the operator's Reset") << "operator"
                                          << "asked for with Reset";
    QTest::newRow("a stop's soft reset") << "stop"
                                         << "a soft reset that the station sent itself";
    QTest::newRow("the controller's own") << "controller"
                                          << "";
}

// GRBL answers a reset that cut a motion with ALARM:3 before its banner;
// where the reset was the station's own, the alarm says which.
void TestController::anAlarm3NamesTheStationsOwnReset()
{
    QFETCH(QString, reset);
    QFETCH(QString, named);
    ControllerLink link;
    ReadTimings timings;
    timings.unseenResetMs = 100;
    link.controller.setReadTimings(timings);
    const bool opening = reset == QLatin1String("opening") || reset == QLatin1String("unseen");
    link.reportsHeld = reset == QLatin1String("unseen");
    bool cuts = opening;
    link.peer.setResetBanner({});
    QObject::connect(
        &link.peer, &support::FakeController::realtimeReceived, &link.peer, [&](char byte) {
            if (byte != '\x18')
                return;
            if (cuts)
                link.peer.sendLine("ALARM:3");
            link.peer.sendLine(link.board.banner);
        });
    QSignalSpy errors(&link.controller, &Controller::responseError);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ALARM:3")));
    if (!opening) {
        QVERIFY(link.open());
        cuts = true;
        if (reset == QLatin1String("operator"))
            link.controller.reset();
        else if (reset == QLatin1String("stop"))
            link.controller.connection->writeByte('\x18');
        else
            link.peer.sendRaw("ALARM:3\r\n" + link.board.banner + "\r\n");
    }
    QVERIFY(errors.wait(support::waitBoundMs));
    const auto error = errors.at(0).at(0).value<error::Error>();
    QCOMPARE(error.code(), 3);
    const QString byStation = Controller::resetByStation(error);
    QVERIFY2(
        named.isEmpty() ? byStation.isEmpty() : byStation.contains(named), qPrintable(byStation));
}

void TestController::parserStateQuery()
{
    ControllerLink link;
    QVERIFY(link.open());
    link.peer.setResponder([&link](const Line &line) {
        link.peer.reply(line, "[GC:G0 G55 G17 G21 G90 G94 M5 M9 T0 F0 S0]");
        link.peer.reply(line, "ok");
    });
    const command::TCommand command = link.controller.readParserState();
    QCOMPARE(link.writtenLines().value(0, "$G"), QByteArray("$G"));
    QSignalSpy answered(command.data(), &command::Command::receivedResponse);
    QVERIFY(answered.wait(support::waitBoundMs));
    QCOMPARE(link.controller.parserState->coordSystem(), QStringLiteral("G55"));
    QTRY_COMPARE(link.controller.coordinateSystem->currentName(), QStringLiteral("G55"));
    // Taken from the controller, so not sent back to it.
    QTest::qWait(30);
    QCOMPARE(link.writtenLines(), QList<QByteArray> { "$G" });
}

using Lines = QList<QByteArray>;

void TestController::millimetreLinesKnowTheModes_data()
{
    QTest::addColumn<bool>("readFirst");
    QTest::addColumn<QByteArray>("reported");
    QTest::addColumn<Lines>("before");
    QTest::addColumn<Lines>("expected");
    const Lines composed { "G10 L2 P1 X1", "G0 Z5" };
    QTest::newRow("nothing read since the reset: read first")
        << false << QByteArray("G20 G90") << Lines()
        << Lines { "$G", "G21G90", "G10 L2 P1 X1", "G0 Z5", "G20" };
    QTest::newRow("read: millimetres, absolute")
        << true << QByteArray("G21 G90") << Lines() << Lines { "G21G90" } + composed;
    QTest::newRow("read: inches, relative") << true << QByteArray("G20 G91") << Lines()
                                            << Lines { "G21G90" } + composed + Lines { "G20G91" };
    // The last read said millimetres; the controller has read a G20 since.
    QTest::newRow("inches queued after the read")
        << true << QByteArray("G21 G90") << Lines { "G1 G20 X1" }
        << Lines { "G21G90" } + composed + Lines { "G20" };
    QTest::newRow("a program end sets absolute")
        << true << QByteArray("G21 G90") << Lines { "G91", "M30" } << Lines { "G21G90" } + composed;
    // A refused line changed nothing, yet what is held is no longer sure.
    QTest::newRow("a refused line: read again")
        << true << QByteArray("G21 G90") << Lines { "G20 G0 X1" }
        << Lines { "$G", "G21G90" } + composed;
    QTest::newRow("a homing runs the start-up lines: read again")
        << true << QByteArray("G20 G90") << Lines { "$H" }
        << Lines { "$G", "G21G90" } + composed + Lines { "G20" };
    // The reply tells of the modes before the G91 queued after its query.
    QTest::newRow("a reply older than a line queued after its query")
        << true << QByteArray("G21 G90") << Lines { "$G", "G91" }
        << Lines { "G21G90" } + composed + Lines { "G91" };
}

// Lines composed from millimetre values go out in the units and distance mode
// the controller is in once it has read what was queued before them: known
// from the last "$G" reply and every line since, read again where a line
// leaves them unsure.
void TestController::millimetreLinesKnowTheModes()
{
    QFETCH(bool, readFirst);
    QFETCH(QByteArray, reported);
    QFETCH(Lines, before);
    QFETCH(Lines, expected);
    ControllerLink link;
    QVERIFY(link.open());
    QVERIFY(!link.controller.parserState->isModalKnown());
    link.peer.setResponder([&link, reported](const Line &line) {
        if (line.text == "$G")
            link.peer.reply(line, "[GC:G0 G54 G17 " + reported + " G94 M5 M9 T0 F0 S0]");
        link.peer.reply(line, line.text.startsWith("G20 G0") ? "error:33" : "ok");
    });
    if (readFirst) {
        const command::TCommand read = link.controller.readParserState();
        QTRY_VERIFY(read->isOk());
    }
    // Queued in one go, as a program or the console would; the board
    // refuses "G20 G0".
    command::TCommand last;
    for (const QByteArray &line : qAsConst(before)) {
        last = line == "$G" ? link.controller.readParserState()
                            : link.controller.send(QString::fromLatin1(line));
    }
    if (last)
        QTRY_VERIFY(last->isOk() || last->isError());
    link.peer.clearReceived();

    link.controller.sendInMillimetres({ "G10 L2 P1 X1", "G0 Z5" }, command::CommandContext::Ptr());
    QTRY_COMPARE(link.writtenLines(), expected);
    QCOMPARE(support::linesUntilMarker(
                 link.peer, [&link](const QString &text) { link.controller.send(text); }),
        expected);
}

void TestController::sameBackgroundTaskListChangesNothing()
{
    Controller controller;
    QSignalSpy changed(&controller, &Controller::backgroundTasksChanged);
    controller.setBackgroundTasks({ task(QStringLiteral("a"), 2) });
    QCOMPARE(changed.count(), 1);
    controller.setBackgroundTasks({ task(QStringLiteral("a"), 2) });
    QCOMPARE(changed.count(), 1);
    controller.setBackgroundTasks({ task(QStringLiteral("a"), 3) });
    QCOMPARE(changed.count(), 2);
    QCOMPARE(controller.backgroundTasks().at(0).frequency.value(), 3);
}

QTEST_MAIN(TestController)
#include "tst_controller.moc"
