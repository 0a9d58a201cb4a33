#include "controller/commandcategory.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/coordinatesystem.h"
#include "controller/executors/cmdaxistransformer.h"
#include "controller/executors/executoraborter.h"
#include "controller/executors/stringexecutor.h"
#include "controller/sendqueuecategory.h"
#include "controller/unlockrestore.h"
#include "support/controllerlink.h"
#include "support/fakecontroller.h"
#include "support/waitbound.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace controller;
using support::ControllerLink;
using support::toBytes;
using Line = support::FakeController::Line;
using Program = QSharedPointer<StringExecutor>;

namespace {

QSharedPointer<StringExecutor> makeExecutor(const QStringList &lines)
{
    auto executor = SharedPtrDelayedDelete::makeShared<StringExecutor>();
    executor->feedFromList(lines);
    return executor;
}

// An executor whose ordinary abort stops the machine, waiting idleTimeoutMs
// at the most for it to report Idle.
QSharedPointer<StringExecutor> makeAbortableExecutor(const QStringList &lines, int idleTimeoutMs)
{
    QSharedPointer<StringExecutor> executor = makeExecutor(lines);
    auto *aborter = new ExecutorAborter({ QStringLiteral("G0 Z10") });
    aborter->setIdleTimeout(idleTimeoutMs);
    executor->setAborter(aborter);
    return executor;
}

// What a line takes of the controller's receive buffer.
int bufferBytes(const Line &line) { return line.text.size() + (line.number >= 0 ? 6 : 1); }

// The run of one executor: its end as signals, with the executor released
// by the test once it has started it.
struct Run
{
    explicit Run(const ProgramExecutor::SPtr &executor)
        : done(executor->signals(), &ExecutableSignals::done)
        , succeeded(executor->signals(), &ExecutableSignals::doneSuccessfully)
        , errors(executor->signals(), &ExecutableSignals::errorOccurred)
    { }
    // A real event loop: QTest::qWaitFor sleeps whenever only posted calls
    // are pending, and the link handles one reply line per posted call.
    bool finish() { return !done.isEmpty() || done.wait(support::waitBoundMs); }
    error::Error error() const { return errors.value(0).value(0).value<error::Error>(); }

    QSignalSpy done;
    QSignalSpy succeeded;
    QSignalSpy errors;
};

// The writes to the link in all, and those before the run's error (-1
// without one).
struct Writes
{
    int total = 0;
    int atError = -1;
};

// Starts the executor, lets it go and waits for the end of its run.
Writes runCountingWrites(ControllerLink &link, Program &executor, Run &run)
{
    Writes writes;
    const QMetaObject::Connection counting
        = QObject::connect(link.queue(), &SendQueue::actualSend, [&writes] { ++writes.total; });
    const QMetaObject::Connection failing = QObject::connect(executor->signals(),
        &ExecutableSignals::errorOccurred, [&writes] { writes.atError = writes.total; });
    executor->start(link.context());
    executor.reset();
    run.finish();
    QObject::disconnect(counting);
    QObject::disconnect(failing);
    return writes;
}

void answerOkUnless(ControllerLink &link, const QByteArray &failing, const QByteArray &reply)
{
    link.peer.setResponder([&link, failing, reply](const Line &line) {
        link.peer.reply(line, line.text == failing ? reply : QByteArray("ok"));
    });
}

// Answers as a controller whose probe finds nothing: the probe line gets the
// alarm, the report of the failed probe and "ok"; in alarm every line but
// "$X" is refused.
void probeFindsNothing(ControllerLink &link, bool &alarm)
{
    link.peer.setResponder([&link, &alarm](const Line &line) {
        if (alarm && !line.text.startsWith('$')) {
            link.peer.reply(line, "error:9");
            return;
        }
        if (line.text.startsWith("G38.2")) {
            alarm = true;
            link.peer.sendLine("ALARM:5");
            link.peer.reply(line, "[PRB:0.000,0.000,-5.000:0]");
        }
        link.peer.reply(line, "ok");
    });
}

// "G1X0", "G1X1" and on: more moves than the controller's buffer holds.
QStringList moves(int count)
{
    QStringList program;
    for (int i = 0; i < count; ++i)
        program.append(QStringLiteral("G1X%1").arg(i));
    return program;
}

} // namespace

class TestProgramExecutor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void streamsLazilyUnderFlowControl();
    void programEnd_data();
    void programEnd();
    void errorReplyStopsFeeding();
    void announcesWhatBecomesOfEachLine();
    void skipPatternsIgnoreComments_data();
    void skipPatternsIgnoreComments();
    void refusedCommandIsOfferedAgain_data();
    void refusedCommandIsOfferedAgain();
    void aLineRefusedByABlockedQueueEndsTheRun_data();
    void aLineRefusedByABlockedQueueEndsTheRun();
    void errorWhileALineWaitsForRoomEndsTheRun();
    void sequentialWaitsForEachAnswer();
    void transformersRewriteLines();
    void delayHoldsTheFeeding();
    void alarmStopsFeeding_data();
    void alarmStopsFeeding();
    void unlockPutsBackTheModalState_data();
    void unlockPutsBackTheModalState();

    void abortStopsTheMachine_data();
    void abortStopsTheMachine();
    void abortGivesUpWaitingForIdle();
    void forcedAbortDropsOnlyUnwritten();
    void closingTheLinkEndsTheAbort();
    void stopDuringAResetKeepsItsHold();
};

void TestProgramExecutor::streamsLazilyUnderFlowControl()
{
    ControllerLink link;
    QVERIFY(link.open());
    constexpr int lineCount = 10000;
    constexpr int receiveBuffer = 128;
    QStringList program;
    for (int i = 0; i < lineCount; ++i)
        program.append(QStringLiteral("G1X%1Y%2").arg(i).arg(i % 7));

    // The fake takes one line out of its buffer per turn of its loop, so the
    // buffer fills and the flow control has work to do.
    QList<Line> unanswered;
    int bytesHeld = 0;
    int mostBytesHeld = 0;
    int answered = 0;
    link.peer.setResponder([&](const Line &line) {
        unanswered.append(line);
        bytesHeld += bufferBytes(line);
        mostBytesHeld = qMax(mostBytesHeld, bytesHeld);
    });
    QTimer answering;
    answering.setInterval(1);
    QObject::connect(&answering, &QTimer::timeout, [&] {
        while (!unanswered.isEmpty()) {
            const Line line = unanswered.takeFirst();
            bytesHeld -= bufferBytes(line);
            ++answered;
            link.peer.reply(line, "ok");
        }
    });
    answering.start();

    Program executor = makeExecutor(program);
    int created = 0;
    int mostAhead = 0;
    QObject::connect(executor.data(), &ProgramExecutor::cmdCreated, [&] {
        ++created;
        mostAhead = qMax(mostAhead, created - answered);
    });
    int answeredAtSuccess = -1;
    QObject::connect(executor->signals(), &ExecutableSignals::doneSuccessfully,
        [&] { answeredAtSuccess = answered; });
    Run run(executor);
    executor->start(link.context());
    executor.reset();

    // A real event loop: QTest::qWaitFor sleeps whenever only posted calls
    // are pending, and the link handles one reply line per posted call.
    QVERIFY(run.done.wait(120000));
    QCOMPARE(run.succeeded.count(), 1);
    QCOMPARE(answeredAtSuccess, lineCount);
    QCOMPARE(link.writtenLines(), toBytes(program));
    QVERIFY2(mostBytesHeld <= receiveBuffer, qPrintable(QString::number(mostBytesHeld)));
    // Lazy: only what is on the wire and one more line exist as commands.
    QVERIFY2(mostAhead <= receiveBuffer / 8 + 2, qPrintable(QString::number(mostAhead)));
}

void TestProgramExecutor::programEnd_data()
{
    QTest::addColumn<QStringList>("program");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<bool>("endRequired");
    QTest::addColumn<bool>("succeeds");

    const QStringList plain { "G0X1", "G0X2" };
    QTest::newRow("M30 ends the feeding")
        << QStringList { "G0X1", "M30", "G0X2" } << QStringList { "G0X1", "M30" } << true << true;
    QTest::newRow("M2 among other words ends it")
        << QStringList { "G0X1", "G0 M2", "G0X2" } << QStringList { "G0X1", "G0 M2" } << true
        << true;
    QTest::newRow("M02 ends it") << QStringList { "m02", "G0X2" } << QStringList { "M02" } << true
                                 << true;
    // As GRBL and the tool-path walk read the words.
    QTest::newRow("M030 ends it") << QStringList { "G0X1", "M030", "G0X2" }
                                  << QStringList { "G0X1", "M030" } << true << true;
    QTest::newRow("M30 after a number, without a blank, ends it")
        << QStringList { "G0X1M30", "G0X2" } << QStringList { "G0X1M30" } << true << true;
    // Blanks inside the word and a ".0" fraction are taken.
    QTest::newRow("M 30 ends it") << QStringList { "G0X1", "M 30", "G0X2" }
                                  << QStringList { "G0X1", "M 30" } << true << true;
    QTest::newRow("M3 0 ends it") << QStringList { "G0X1", "M3 0", "G0X2" }
                                  << QStringList { "G0X1", "M3 0" } << true << true;
    QTest::newRow("M2.0 ends it") << QStringList { "G0X1", "M2.0", "G0X2" }
                                  << QStringList { "G0X1", "M2.0" } << true << true;
    QTest::newRow("M30.0 ends it") << QStringList { "G0X1", "M30.0", "G0X2" }
                                   << QStringList { "G0X1", "M30.0" } << true << true;
    QTest::newRow("M2.5 is no end") << QStringList { "G0X1", "M2.5", "G0X2" }
                                    << QStringList { "G0X1", "M2.5", "G0X2" } << false << true;
    QTest::newRow("M300 is no end") << QStringList { "G0X1", "M300", "G0X2" }
                                    << QStringList { "G0X1", "M300", "G0X2" } << false << true;
    QTest::newRow("M20 is no end")
        << QStringList { "M20", "G0X2" } << QStringList { "M20", "G0X2" } << false << true;
    QTest::newRow("M2 in a comment is no end")
        << QStringList { "G0X1 (M2 later)", "G0X2" } << QStringList { "G0X1 (M2 LATER)", "G0X2" }
        << false << true;
    QTest::newRow("required end missing") << plain << plain << true << false;
    QTest::newRow("required end only in a comment")
        << QStringList { "G0X1 ; M30" } << QStringList { "G0X1 ; M30" } << true << false;
    QTest::newRow("empty program") << QStringList {} << QStringList {} << false << true;
    QTest::newRow("blank lines") << QStringList { "", "  ", "G0X1" } << QStringList { "G0X1" }
                                 << false << true;
}

void TestProgramExecutor::programEnd()
{
    QFETCH(QStringList, program);
    QFETCH(QStringList, written);
    QFETCH(bool, endRequired);
    QFETCH(bool, succeeds);

    ControllerLink link;
    QVERIFY(link.open());
    Program executor = makeExecutor(program);
    if (endRequired)
        executor->requireProgramEnd();
    Run run(executor);
    executor->start(link.context());
    executor.reset();

    QVERIFY(run.finish());
    QCOMPARE(link.writtenLines(), toBytes(written));
    QCOMPARE(run.succeeded.count(), succeeds ? 1 : 0);
    QCOMPARE(run.errors.count(), 0); // a missing end is not announced as an error
}

void TestProgramExecutor::errorReplyStopsFeeding()
{
    ControllerLink link;
    QVERIFY(link.open());
    answerOkUnless(link, "G1X3", "error:20");
    QSignalSpy controllerErrors(&link.controller, &Controller::responseError);
    const QStringList program = moves(500);
    Program executor = makeExecutor(program);
    Run run(executor);
    const auto [writes, writesAtError] = runCountingWrites(link, executor, run);

    QVERIFY(run.finish());
    QCOMPARE(run.succeeded.count(), 0);
    QCOMPARE(run.errors.count(), 1);
    QCOMPARE(run.error().code(), 20);
    QCOMPARE(run.error().categoryId(), typeId<error::CommandCategory>());
    QCOMPARE(controllerErrors.count(), 1);
    // What was on the wire stays there; at most the one waiting line follows.
    QVERIFY2(writes - writesAtError <= 1,
        qPrintable(QStringLiteral("%1 %2").arg(writes).arg(writesAtError)));
    QVERIFY(writes < program.size());
}

void TestProgramExecutor::announcesWhatBecomesOfEachLine()
{
    ControllerLink link;
    QVERIFY(link.open());
    answerOkUnless(link, "G4P0", "error:20");
    Program executor = makeExecutor(moves(3));
    QStringList log;
    QObject::connect(executor.data(), &ProgramExecutor::commandSent,
        [&log](const command::TCommand &command) { log << "sent " + command->text(); });
    QObject::connect(executor.data(), &ProgramExecutor::commandAnswered,
        [&log](const command::TCommand &command) {
            log << "answered " + command->text() + " " + command->responseText();
        });
    QObject::connect(executor.data(), &ProgramExecutor::commandDone,
        [&log](const command::Command *command) { log << "done " + command->text(); });
    Run run(executor);
    executor->start(link.context());
    // A line sent straight with the executor as its context, as a script's
    // direct line: neither announced nor a failure of the run.
    link.queue()->push(command::Command::create(QStringLiteral("G4P0"), executor));
    executor.reset();

    QVERIFY(run.finish());
    QCOMPARE(run.errors.count(), 0);
    QCOMPARE(run.succeeded.count(), 1);
    QCOMPARE(log.filter(QRegularExpression("^sent")),
        QStringList({ "sent G1X0", "sent G1X1", "sent G1X2" }));
    QCOMPARE(log.filter(QRegularExpression("^answered")),
        QStringList({ "answered G1X0 ok", "answered G1X1 ok", "answered G1X2 ok" }));
    QCOMPARE(log.filter(QRegularExpression("^done")),
        QStringList({ "done G1X0", "done G1X1", "done G1X2" }));
    // Each line is sent before it is answered, and answered before it is done.
    for (const QString &text : moves(3)) {
        const int answeredAt = log.indexOf("answered " + text + " ok");
        QVERIFY(log.indexOf("sent " + text) < answeredAt);
        QVERIFY(answeredAt < log.indexOf("done " + text));
    }
}

void TestProgramExecutor::skipPatternsIgnoreComments_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("sent");

    QTest::newRow("label with digits in a comment") << "G1 X10 Y10 (CUT1)" << true;
    QTest::newRow("tool word in a comment") << "G0 X1 ; T2" << true;
    QTest::newRow("M61 is no tool change") << "M61" << true;
    QTest::newRow("M6") << "M6" << false;
    QTest::newRow("M06 with a tool") << "T1 M06" << false;
    QTest::newRow("tool word, lower case") << "t3" << false;
}

void TestProgramExecutor::skipPatternsIgnoreComments()
{
    QFETCH(QString, line);
    QFETCH(bool, sent);

    ControllerLink link;
    QVERIFY(link.open());
    Program executor = makeExecutor({ line, "G0X9" });
    executor->addSkipPattern(QStringLiteral("^.*(M0*6)(?!\\d)"));
    executor->addSkipPattern(QStringLiteral("^.*T(\\d+)(?!\\d)"));
    Run run(executor);
    executor->start(link.context());
    executor.reset();

    QVERIFY(run.finish());
    QCOMPARE(run.succeeded.count(), 1);
    QList<QByteArray> expected { "G0X9" };
    if (sent)
        expected.prepend(line.toUpper().toLatin1());
    QCOMPARE(link.writtenLines(), expected);
}

void TestProgramExecutor::refusedCommandIsOfferedAgain_data()
{
    QTest::addColumn<bool>("sequential");
    QTest::newRow("mobile app has control, then gives it back") << false;
    QTest::newRow("mobile app has control, sequential") << true;
}

// A line refused without a word while the mobile app has control waits in
// its run and goes once the station has control again.
void TestProgramExecutor::refusedCommandIsOfferedAgain()
{
    QFETCH(bool, sequential);

    ControllerLink link;
    QVERIFY(link.open());
    link.extraFields = "|MPG:1";
    QVERIFY(
        QTest::qWaitFor([&] { return link.status()->isMobileAppMode(); }, support::waitBoundMs));

    Program executor = makeExecutor({ "G0X1", "G0X2" });
    executor->setSequential(sequential);
    // Counted, not spied: a spy would hold the commands, and so the run.
    int created = 0;
    QObject::connect(executor.data(), &ProgramExecutor::cmdCreated, [&created] { ++created; });
    Run run(executor);
    executor->start(link.context());
    executor.reset();
    QTRY_COMPARE(created, 1);
    QTest::qWait(50);
    QVERIFY(link.peer.lines().isEmpty());

    // Nothing else is in flight: only the release itself can restart the run.
    link.extraFields = "|MPG:0";
    QVERIFY(run.finish());
    QCOMPARE(run.succeeded.count(), 1);
    QCOMPARE(link.writtenLines(), (QList<QByteArray> { "G0X1", "G0X2" }));
}

void TestProgramExecutor::aLineRefusedByABlockedQueueEndsTheRun_data()
{
    QTest::addColumn<bool>("sequential");
    QTest::newRow("a reset waits for its banner") << false;
    QTest::newRow("a reset waits for its banner, sequential") << true;
}

// A run's line that a blocked queue refuses ends the run with the queue's
// reason; nothing of the run goes once the block lifts.
void TestProgramExecutor::aLineRefusedByABlockedQueueEndsTheRun()
{
    QFETCH(bool, sequential);

    ControllerLink link;
    QVERIFY(link.open());
    link.queue()->setBlocked(true, false, SendQueue::ResetBlock);
    Program executor = makeExecutor({ "G0X1", "G0X2" });
    executor->setSequential(sequential);
    Run run(executor);
    executor->start(link.context());
    executor.reset();
    QVERIFY(run.finish());
    QCOMPARE(run.succeeded.count(), 0);
    QCOMPARE(run.error().categoryId(), error::SendQueueCategory::TypeId);
    QCOMPARE(run.error().code(), int(error::SendQueueCategory::ResetUnderWay));

    link.queue()->setBlocked(false, false, SendQueue::ResetBlock);
    QSignalSpy polls(&link.peer, &support::FakeController::realtimeReceived);
    QTRY_VERIFY(polls.count() >= 3);
    QVERIFY(link.writtenLines().isEmpty());
}

void TestProgramExecutor::errorWhileALineWaitsForRoomEndsTheRun()
{
    // The buffer is full: one line waits in the queue and the next is made
    // already. An error then ends the run once the lines sent are answered;
    // the line made but never sent must not keep the executor.
    ControllerLink link;
    QVERIFY(link.open());
    link.peer.setAutoOk(false);
    Program executor = makeExecutor(moves(40));
    Run run(executor);
    executor->start(link.context());
    QTRY_VERIFY(link.queue()->queuedCount(executor.data()) > 0);
    QTRY_VERIFY(!executor->commands().isEmpty());
    executor.reset();

    // What the station wrote may still be on its way to the peer.
    QTRY_VERIFY(link.peer.lines().size() > 1);
    const QVector<Line> sent = link.peer.lines();
    link.peer.reply(sent.first(), "error:20");
    // The rest of what went out, and what follows it, is answered.
    link.peer.setAutoOk(true);
    for (int i = 1; i < sent.size(); ++i)
        link.peer.reply(sent.at(i), "ok");
    QVERIFY(run.finish());
    QCOMPARE(run.errors.count(), 1);
    QCOMPARE(run.error().code(), 20);
}

void TestProgramExecutor::sequentialWaitsForEachAnswer()
{
    ControllerLink link;
    QVERIFY(link.open());
    link.peer.setAutoOk(false);
    Program executor = makeExecutor({ "G0X1", "G0X2", "G0X3" });
    executor->setSequential(true);
    Run run(executor);
    executor->start(link.context());
    executor.reset();

    for (int i = 1; i <= 3; ++i) {
        QTRY_COMPARE(link.peer.lines().size(), i);
        QTest::qWait(20);
        QCOMPARE(link.peer.lines().size(), i);
        link.peer.reply(link.peer.lines().last(), "ok");
    }
    QVERIFY(run.finish());
    QCOMPARE(run.succeeded.count(), 1);
}

void TestProgramExecutor::transformersRewriteLines()
{
    ControllerLink link;
    QVERIFY(link.open());
    Program executor = makeExecutor({ "G0 X-1.5", "g1 y2 (move)" });
    auto *transformer = new CmdAxisTransformer;
    transformer->addMapping(QStringLiteral("X"), QStringLiteral("X"));
    transformer->addMapping(QStringLiteral("x"), QStringLiteral("a"));
    executor->addTransformer(transformer);
    Run run(executor);
    executor->start(link.context());
    executor.reset();

    QVERIFY(run.finish());
    QCOMPARE(link.writtenLines(), (QList<QByteArray> { "G0 X-1.5A-1.5", "G1 Y2" }));
}

void TestProgramExecutor::delayHoldsTheFeeding()
{
    ControllerLink link;
    QVERIFY(link.open());
    Program executor = makeExecutor({ "G0X1" });
    executor->delaySending(600000);
    Run run(executor);
    executor->start(link.context());
    QTest::qWait(50);
    QVERIFY(link.peer.lines().isEmpty());

    executor->delaySending(1); // replaces the first delay
    executor.reset();
    QVERIFY(run.finish());
    QCOMPARE(link.writtenLines(), QList<QByteArray> { "G0X1" });
}

void TestProgramExecutor::alarmStopsFeeding_data()
{
    QTest::addColumn<bool>("sequential");
    QTest::newRow("streaming") << false;
    QTest::newRow("one line at a time") << true;
}

// The first alarm fails the run with it, and nothing more is written, not
// even a line that waited for room.
void TestProgramExecutor::alarmStopsFeeding()
{
    QFETCH(bool, sequential);
    ControllerLink link;
    QVERIFY(link.open());
    bool alarm = false;
    probeFindsNothing(link, alarm);
    Program executor = makeExecutor(QStringList { "G91", "G38.2Z-5F100" } + moves(300));
    executor->setSequential(sequential);
    Run run(executor);
    const auto [writes, writesAtError] = runCountingWrites(link, executor, run);

    QVERIFY(run.finish());
    QCOMPARE(run.succeeded.count(), 0);
    QCOMPARE(run.errors.count(), 1);
    QCOMPARE(run.error().code(), 5);
    QCOMPARE(error::CommandCategory::type(run.error()), int(error::CommandCategory::AlarmReply));
    QCOMPARE(writes, writesAtError);
    if (sequential)
        QCOMPARE(link.writtenLines(), (QList<QByteArray> { "G91", "G38.2Z-5F100" }));
}

void TestProgramExecutor::unlockPutsBackTheModalState_data()
{
    QTest::addColumn<QByteArray>("parserState");
    QTest::addColumn<QByteArray>("restoreReply");
    QTest::addColumn<QList<QByteArray>>("afterUnlock");
    QTest::addColumn<bool>("told");
    QTest::addColumn<bool>("resetFirst");
    const QByteArray inchesAbsolute = "[GC:G0 G54 G17 G20 G90 G94 M5 M9 T0 F0 S0]";
    QTest::newRow("inches, relative")
        << QByteArray("[GC:G0 G54 G17 G20 G91 G94 M5 M9 T0 F0 S0]") << QByteArray("ok")
        << QList<QByteArray> { "$X", "G91G20" } << false << false;
    QTest::newRow("millimetres, absolute")
        << QByteArray("[GC:G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0]") << QByteArray("ok")
        << QList<QByteArray> { "$X", "G90G21" } << false << false;
    QTest::newRow("never read") << QByteArray() << QByteArray("ok") << QList<QByteArray> { "$X" }
                                << true << false;
    QTest::newRow("refused") << inchesAbsolute << QByteArray("error:9")
                             << QList<QByteArray> { "$X", "G90G20" } << true << false;
    // The reset put the controller's own modes back: an unlock long after
    // must not bring those of the stopped run.
    QTest::newRow("reset before the unlock")
        << inchesAbsolute << QByteArray("ok") << QList<QByteArray> { "$X" } << false << true;
}

// A run stopped by an alarm has its distance mode and units put back once
// the operator unlocks; when that cannot be done, the station is told.
void TestProgramExecutor::unlockPutsBackTheModalState()
{
    QFETCH(QByteArray, parserState);
    QFETCH(QByteArray, restoreReply);
    QFETCH(QList<QByteArray>, afterUnlock);
    QFETCH(bool, told);
    QFETCH(bool, resetFirst);

    ControllerLink link;
    QVERIFY(link.open());
    if (!parserState.isEmpty()) {
        link.peer.setResponder([&](const Line &line) {
            link.peer.reply(line, parserState);
            link.peer.reply(line, "ok");
        });
        const command::TCommand read = link.controller.readParserState();
        QTRY_VERIFY(read->isOk());
    }
    bool alarm = false;
    probeFindsNothing(link, alarm);
    UnlockRestore *restore = link.controller.unlockRestore();
    QSignalSpy notRestored(restore, &UnlockRestore::notRestored);
    Program executor = makeExecutor({ "G91", "G21G17", "G38.2Z-5F100", "G0Z1", "G90", "G20" });
    executor->setSequential(true);
    Run run(executor);
    executor->start(link.context());
    executor.reset();
    QVERIFY(run.finish());
    QVERIFY(restore->isPending());
    if (resetFirst) {
        // The board script answers the identification.
        link.board.attach(link.peer);
        link.controller.reset();
        QVERIFY(link.open());
    }

    link.peer.clearReceived();
    link.peer.setResponder([&](const Line &line) {
        if (line.text == "$X")
            alarm = false;
        link.peer.reply(line, line.text == "$X" ? QByteArray("ok") : restoreReply);
    });
    link.controller.send(QStringLiteral("$X"));
    QTRY_COMPARE(link.writtenLines(), afterUnlock);
    if (told)
        QTRY_COMPARE(notRestored.count(), 1);
    // Nothing more follows, and the next unlock puts nothing back.
    QVERIFY(link.peer.waitPolls(3));
    QCOMPARE(link.writtenLines(), afterUnlock);
    QCOMPARE(notRestored.count(), told ? 1 : 0);
    QVERIFY(!restore->isPending());
}

void TestProgramExecutor::abortStopsTheMachine_data()
{
    QTest::addColumn<QByteArray>("runState");
    QTest::addColumn<QByteArray>("endState");
    QTest::addColumn<QByteArray>("stopBytes");
    QTest::addColumn<QStringList>("afterStop");

    QTest::newRow("running, stops in Idle")
        << QByteArray("Run") << QByteArray("Idle") << QByteArray("!\x19")
        << QStringList { "G55", "G0 Z10" };
    QTest::newRow("already held: no feed hold")
        << QByteArray("Hold:0") << QByteArray("Idle") << QByteArray("\x19")
        << QStringList { "G55", "G0 Z10" };
    QTest::newRow("check mode: $C and the coordinate system only")
        << QByteArray("Check") << QByteArray("Idle") << QByteArray() << QStringList { "$C", "G55" };
    QTest::newRow("stops in Alarm: nothing restored, queue free")
        << QByteArray("Run") << QByteArray("Alarm") << QByteArray("!\x19") << QStringList {};
}

void TestProgramExecutor::abortStopsTheMachine()
{
    QFETCH(QByteArray, runState);
    QFETCH(QByteArray, endState);
    QFETCH(QByteArray, stopBytes);
    QFETCH(QStringList, afterStop);

    ControllerLink link;
    config::Config *config = link.controller.config.object();
    for (int axis = 0; axis < 3; ++axis) {
        config->set(config::ConfigKeys::AXIS_MAX_RATE_X + axis, 600.0);
        config->set(config::ConfigKeys::AXIS_ACCELERATION_X + axis, 1000.0);
    }
    const double stopDelay = config->stopDelayMs(); // 1010 ms
    link.controller.coordinateSystem->setCurrentName(QStringLiteral("G55"));
    link.state = runState;
    QVERIFY(link.open());
    link.peer.setAutoOk(false);

    Program executor = makeExecutor(moves(100));
    auto *aborter = new ExecutorAborter({ QStringLiteral("G0 Z10") });
    aborter->setIdleTimeout(600000); // only the reported state may end the wait
    executor->setAborter(aborter);
    Run run(executor);
    executor->start(link.context());
    QTRY_VERIFY(link.queue()->queuedCount(executor.data()) == 1);
    QTRY_COMPARE(link.peer.lines().size(), link.queue()->sentCount());

    link.peer.setAutoOk(true);
    link.peer.clearReceived();
    // When the peer took the feed hold and the stop byte.
    QElapsedTimer clock;
    clock.start();
    qint64 holdAt = -1;
    qint64 stopAt = -1;
    QObject::connect(
        &link.peer, &support::FakeController::realtimeReceived, &link.peer, [&](char byte) {
            if (byte == '!' && holdAt < 0)
                holdAt = clock.elapsed();
            if (byte == '\x19' && stopAt < 0)
                stopAt = clock.elapsed();
        });
    executor->abort(false);
    executor.reset();
    const auto stopsSeen = [&] {
        QByteArray bytes = link.peer.realtimeBytes();
        return bytes.replace('?', QByteArray());
    };
    if (stopBytes.isEmpty())
        QTRY_COMPARE(link.writtenLines(), QList<QByteArray> { "$C" });
    else
        QTRY_COMPARE_WITH_TIMEOUT(stopsSeen(), stopBytes, support::waitBoundMs);
    QTest::qWait(30);
    QCOMPARE(link.writtenLines().size(), stopBytes.isEmpty() ? 1 : 0); // waits for the stop
    QVERIFY(link.queue()->isBlocked());
    QCOMPARE(link.controller.send(QStringLiteral("G0X5"))->isSent(), false);

    QVERIFY(link.report(endState));
    QVERIFY(run.finish());
    QCOMPARE(run.succeeded.count(), 0);
    QCOMPARE(link.writtenLines(), toBytes(afterStop));
    QVERIFY(!link.queue()->isBlocked());
    if (stopBytes.startsWith('!')) {
        QVERIFY2(stopAt - holdAt >= qint64(stopDelay) - 20,
            qPrintable(QStringLiteral("%1 ms").arg(stopAt - holdAt)));
    }

    // The operator can go on, above all unlock a machine in alarm.
    link.controller.send(QStringLiteral("$X"));
    QTRY_VERIFY(link.writtenLines().contains("$X"));
}

void TestProgramExecutor::abortGivesUpWaitingForIdle()
{
    ControllerLink link;
    link.state = "Hold:0";
    QVERIFY(link.open());
    link.peer.setAutoOk(false);
    Program executor = makeAbortableExecutor({ "G1X1", "G1X2" }, 50);
    Run run(executor);
    executor->start(link.context());
    QTRY_COMPARE(link.peer.lines().size(), 2);

    link.peer.clearReceived();
    executor->abort(false);
    executor.reset();
    QVERIFY(run.finish()); // the machine never reports Idle
    QVERIFY(link.peer.realtimeBytes().contains('\x19'));
    QVERIFY(!link.queue()->isBlocked());
    QVERIFY(link.writtenLines().isEmpty());
}

void TestProgramExecutor::forcedAbortDropsOnlyUnwritten()
{
    ControllerLink link;
    link.state = "Run";
    QVERIFY(link.open());
    link.peer.setAutoOk(false);
    Program executor = makeExecutor(moves(100));
    executor->setAborter(new ExecutorAborter({ QStringLiteral("G0 Z10") }));
    Run run(executor);
    executor->start(link.context());
    QTRY_COMPARE(link.queue()->queuedCount(executor.data()), 1);
    const int inFlight = link.queue()->sentCount();
    QVERIFY(inFlight > 1);
    QTRY_COMPARE(link.peer.lines().size(), inFlight);
    const QVector<Line> written = link.peer.lines();

    link.peer.clearReceived();
    executor->abort(true);
    QCOMPARE(link.queue()->queuedCount(executor.data()), 0);
    QCOMPARE(link.queue()->sentCount(), inFlight);
    QVERIFY(!link.queue()->isBlocked());
    executor.reset();

    for (const Line &line : written)
        link.peer.reply(line, "ok");
    QTRY_COMPARE(link.queue()->sentCount(), 0);
    QVERIFY(run.finish());
    QCOMPARE(run.succeeded.count(), 0);
    QByteArray stops = link.peer.realtimeBytes();
    QCOMPARE(stops.replace('?', QByteArray()), QByteArray());
    QVERIFY(link.writtenLines().isEmpty());
}

void TestProgramExecutor::closingTheLinkEndsTheAbort()
{
    ControllerLink link;
    link.state = "Run";
    QVERIFY(link.open());
    link.peer.setAutoOk(false);
    Program executor = makeAbortableExecutor({ "G1X1", "G1X2" }, 600000);
    Run run(executor);
    executor->start(link.context());
    QTRY_COMPARE(link.peer.lines().size(), 2);

    executor->abort(false);
    executor.reset();
    QTRY_VERIFY(link.peer.realtimeBytes().contains('!'));
    // The hold has stopped the machine; the next link resets it once a
    // report shows it at rest.
    link.state = "Idle";
    link.peer.dropConnection();
    QVERIFY(run.finish());

    // Only the closed link holds the queue, and the next link finds it free
    // once its reset is through.
    QVERIFY(QTest::qWaitFor([&] { return link.peer.isConnected(); }, support::waitBoundMs));
    QVERIFY(QTest::qWaitFor(
        [&] { return link.controller.connection->isOpen(); }, support::waitBoundMs));
    QTRY_VERIFY(!link.queue()->isBlocked());
}

void TestProgramExecutor::stopDuringAResetKeepsItsHold()
{
    ControllerLink link;
    link.state = "Run";
    QVERIFY(link.open());
    link.peer.setAutoOk(false);
    Program executor = makeAbortableExecutor({ "G1X1", "G1X2" }, 50);
    Run run(executor);
    executor->start(link.context());
    QTRY_COMPARE(link.peer.lines().size(), 2);

    // A reset under way holds the queue until its banner arrives.
    link.queue()->setBlocked(true, false, SendQueue::ResetBlock);
    link.peer.clearReceived();
    executor->abort(false);
    executor.reset();
    QVERIFY(run.finish());
    QTest::qWait(100); // longer than the aborter's wait for Idle
    QVERIFY(link.queue()->isBlocked());
    QVERIFY(link.queue()->isBlockedBy(SendQueue::ResetBlock));
    // The reset stops the machine by itself.
    QByteArray stops = link.peer.realtimeBytes();
    QCOMPARE(stops.replace('?', QByteArray()), QByteArray());
    QVERIFY(link.writtenLines().isEmpty());

    link.queue()->setBlocked(false, false, SendQueue::ResetBlock);
    QVERIFY(!link.queue()->isBlocked());
}

QTEST_MAIN(TestProgramExecutor)
#include "tst_programexecutor.moc"
