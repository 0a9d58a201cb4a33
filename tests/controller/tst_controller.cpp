#include "controller/cncparserstate.h"
#include "controller/command/resetcommand.h"
#include "controller/commandcategory.h"
#include "controller/coordinatesystem.h"
#include "controller/mainresponsehandler.h"
#include "support/controllerlink.h"
#include "support/messagelog.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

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
    void validStatusOnlyAfterAReport();
    void replyRouting();
    void parserStateQuery();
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
    QTest::newRow("a report") << QByteArray("<Idle|MPos:0.000,0.000,0.000>");
    QTest::newRow("a message") << QByteArray("[MSG:Pgm End]");
    QTest::newRow("an unmatched ok") << QByteArray("ok");
}

// A controller that reports only when asked must still be asked after a
// silence, or the state freezes for the rest of the session.
void TestController::pollSlowsAfterTenUnansweredPolls()
{
    QFETCH(QByteArray, answer);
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

    // Any line restores the rate; no tick comes meanwhile to count again.
    controller.setStatusPollInterval(60 * 60 * 1000);
    peer.sendLine(answer);
    QTRY_COMPARE(controller.unansweredPolls(), 0);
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

void TestController::validStatusOnlyAfterAReport()
{
    support::FakeController peer;
    peer.setResetBanner(support::BoardScript().banner);
    Controller controller;
    QSignalSpy reseted(&controller, &Controller::reseted);
    controller.setTcpConnection(QStringLiteral("127.0.0.1"), peer.listenTcp());
    QVERIFY(reseted.wait(5000));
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
    QVERIFY(answered.wait(5000));
    QCOMPARE(command->firstResponse(), QStringLiteral("error:20"));
    QCOMPARE(errors.count(), 1);
    const auto error = errors.takeFirst().at(0).value<error::Error>();
    QCOMPARE(error.code(), 20);
    QCOMPARE(error::CommandCategory::type(error), int(error::CommandCategory::ErrorReply));

    // An alarm without a number is announced and then has nowhere to go.
    support::MessageLog log;
    link.peer.sendLine("ALARM:2");
    QVERIFY(errors.wait(5000));
    QCOMPARE(error::CommandCategory::type(errors.takeFirst().at(0).value<error::Error>()),
        int(error::CommandCategory::AlarmReply));
    QTRY_VERIFY(log.warnings().join(QString()).contains(QLatin1String("Unhandled")));

    link.peer.sendLine("[MSG:'$H'|'$X' to unlock]");
    QVERIFY(floating.wait(5000));
    QCOMPARE(floating.at(0).at(0).toString(), QStringLiteral("[MSG:'$H'|'$X' to unlock]"));
    QCOMPARE(errors.count(), 0);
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
    QVERIFY(answered.wait(5000));
    QCOMPARE(link.controller.parserState->coordSystem(), QStringLiteral("G55"));
    QTRY_COMPARE(link.controller.coordinateSystem->currentName(), QStringLiteral("G55"));
    // Taken from the controller, so not sent back to it.
    QTest::qWait(30);
    QCOMPARE(link.writtenLines(), QList<QByteArray> { "$G" });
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
