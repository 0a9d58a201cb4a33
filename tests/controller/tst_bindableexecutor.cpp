/*
 * Tests how an executor sends a program line by line, hands a bound line to a nested executor, and
 * starts and ends in step with the machine state. Each run goes over a ControllerLink, whose peer
 * plays the controller and records the lines it receives, while spies on the executor's signals
 * tell how the run went. Where timing matters, automatic answers are switched off and the test
 * replies by hand. Most tests drop their own pointer once the run is started or scheduled, so the
 * run itself has to keep its executor alive.
 */
#include "controller/commandcategory.h"
#include "controller/executors/bindableexecutor.h"
#include "controller/executors/executorlifecyclehelper.h"
#include "support/controllerlink.h"
#include "support/eventloop.h"
#include "support/programbinder.h"
#include "support/waitbound.h"

#include <QSignalSpy>
#include <QTest>

using namespace controller;
using support::ControllerLink;
using support::ProgramBinder;
using support::toBytes;
using Line = support::FakeController::Line;

namespace {

// The using declaration puts addBinder within reach of the tests. Nothing else differs from
// BindableExecutor.
class CallingExecutor : public BindableExecutor
{
public:
    using BindableExecutor::addBinder;
};

// The whole program is fed before the start. Binders are added by the test between this call and
// the start, so that they are in place when the first line is read.
QSharedPointer<CallingExecutor> makeExecutor(const QStringList &lines)
{
    auto executor = SharedPtrDelayedDelete::makeShared<CallingExecutor>();
    executor->feedFromList(lines);
    return executor;
}

} // namespace

class TestBindableExecutor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nestedExecutorRunsInPlace_data();
    void nestedExecutorRunsInPlace();
    void firstBinderWins();
    void abortReachesTheNestedExecutor();
    void startsWhenInactive_data();
    void startsWhenInactive();
    void abortedExecutorNeverStarts();
    void prolongedUntilTheMachineStops_data();
    void prolongedUntilTheMachineStops();
    void aSilentControllersLastIdleEndsNoRun();
    void commandCheckMessages();
};

void TestBindableExecutor::nestedExecutorRunsInPlace_data()
{
    QTest::addColumn<QStringList>("program");
    QTest::addColumn<QStringList>("called");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<int>("errorCode"); // -1: the run succeeds

    // CALL itself is never written. The nested lines take its place and the outer program then
    // goes on, so two plain outer lines and two nested ones give four.
    QTest::newRow("call between lines")
        << QStringList { "G0X1", "CALL", "G0X2" } << QStringList { "G1X5", "G1X6" }
        << QStringList { "G0X1", "G1X5", "G1X6", "G0X2" } << -1;
    // Lines that hold only a comment vanish, and a comment behind a command is cut off with the
    // blank before it. "CALL (sub)" still matches its binder, so four outer lines and one nested
    // line come to two written ones.
    QTest::newRow("comments are never sent")
        << QStringList { "(set-up)", "; note", "CALL (sub)", "G0X2 ; back" }
        << QStringList { "G1X5 (in)" } << QStringList { "G1X5", "G0X2" } << -1;
    // M30 is written itself, but neither the nested G1X6 nor the outer G0X2 follows it. The run
    // still counts as a success.
    QTest::newRow("nested M30 ends the outer run")
        << QStringList { "CALL", "G0X2" } << QStringList { "G1X5", "M30", "G1X6" }
        << QStringList { "G1X5", "M30" } << -1;
    // The error of the nested line reaches the outer executor's signals with its code 20, and the
    // outer G0X2 is not sent.
    QTest::newRow("nested error fails the outer run")
        << QStringList { "CALL", "G0X2" } << QStringList { "G1X5", "BAD" }
        << QStringList { "G1X5", "BAD" } << 20;
}

void TestBindableExecutor::nestedExecutorRunsInPlace()
{
    QFETCH(QStringList, program);
    QFETCH(QStringList, called);
    QFETCH(QStringList, written);
    QFETCH(int, errorCode);

    ControllerLink link;
    QVERIFY(link.open());
    // The responder answers each line as it arrives, and only BAD gets an error. The line is
    // passed back to reply so that the answer belongs to it.
    link.peer.setResponder([&link](const Line &line) {
        link.peer.reply(line, line.text == "BAD" ? QByteArray("error:20") : QByteArray("ok"));
    });
    auto executor = makeExecutor(program);
    executor->addBinder(new ProgramBinder(executor.data(), QStringLiteral("CALL"), called));
    int created = 0;
    QObject::connect(executor.data(), &ProgramExecutor::cmdCreated, [&created] { ++created; });
    QSignalSpy replaced(executor.data(), &BindableExecutor::cmdReplaced);
    QSignalSpy done(executor->signals(), &ExecutableSignals::done);
    QSignalSpy succeeded(executor->signals(), &ExecutableSignals::doneSuccessfully);
    QSignalSpy errors(executor->signals(), &ExecutableSignals::errorOccurred);
    executor->start(link.context());
    // From here on the test has no share in the executor. The signals object that the spies watch
    // has to last until done, so the run must hold the executor that long.
    executor.reset();

    QVERIFY(replaced.wait(support::waitBoundMs));
    replaced.clear(); // holds the nested executor
    QVERIFY(done.wait(support::waitBoundMs));
    QCOMPARE(link.writtenLines(), toBytes(written));
    QCOMPARE(created, written.size()); // the nested commands are announced too
    QCOMPARE(succeeded.count(), errorCode < 0 ? 1 : 0);
    // Both value(0) calls give a default when no error was recorded, so a missing error fails the
    // comparison instead of reading past the end of a list.
    if (errorCode >= 0)
        QCOMPARE(errors.value(0).value(0).value<error::Error>().code(), errorCode);
}

void TestBindableExecutor::firstBinderWins()
{
    ControllerLink link;
    QVERIFY(link.open());
    auto executor = makeExecutor({ "CALL" });
    // Both binders match the same line. The one added first is used and the second is not asked to
    // add its lines, so G1X1 is written and G1X2 is not.
    executor->addBinder(new ProgramBinder(executor.data(), QStringLiteral("CALL"), { "G1X1" }));
    executor->addBinder(new ProgramBinder(executor.data(), QStringLiteral("CALL"), { "G1X2" }));
    QSignalSpy done(executor->signals(), &ExecutableSignals::done);
    executor->start(link.context());
    executor.reset();
    QVERIFY(done.wait(support::waitBoundMs));
    QCOMPARE(link.writtenLines(), QList<QByteArray> { "G1X1" });
}

void TestBindableExecutor::abortReachesTheNestedExecutor()
{
    ControllerLink link;
    QVERIFY(link.open());
    link.peer.setAutoOk(false);
    auto executor = makeExecutor({ "CALL", "G0X2" });
    executor->addBinder(
        new ProgramBinder(executor.data(), QStringLiteral("CALL"), { "G1X5", "G1X6" }));
    QSignalSpy done(executor->signals(), &ExecutableSignals::done);
    executor->start(link.context());
    // Both nested lines go out without waiting for an answer, so two lines at the peer show that
    // the nested executor is at work while the outer one stands at CALL.
    QTRY_COMPARE(link.peer.lines().size(), 2);
    // This pointer is a share in the nested executor. It is taken while the nested run is under
    // way and given back after the check, so that the test does not prolong the nested executor's
    // life.
    ProgramExecutor::SPtr nested = executor->boundExecutor();
    QVERIFY(nested);

    executor->abort(true);
    // The nested executor is already aborted when the outer abort returns, with no turn of the
    // event loop in between.
    QVERIFY(nested->isAborted());
    nested.reset();
    executor.reset();
    // The two lines sent before the abort still get their answers. The run then reports done, and
    // the outer G0X2 must not have been written.
    for (const Line &line : link.peer.lines())
        link.peer.reply(line, "ok");
    QVERIFY(done.wait(support::waitBoundMs));
    QCOMPARE(link.writtenLines(), (QList<QByteArray> { "G1X5", "G1X6" }));
}

void TestBindableExecutor::startsWhenInactive_data()
{
    QTest::addColumn<QByteArray>("inactive");
    QTest::newRow("Idle") << QByteArray("Idle");
    QTest::newRow("Alarm") << QByteArray("Alarm");
    QTest::newRow("Check") << QByteArray("Check");
}

void TestBindableExecutor::startsWhenInactive()
{
    QFETCH(QByteArray, inactive);

    ControllerLink link;
    // The state is set before the link opens, so that the machine counts as running from the first
    // report on.
    link.state = "Run";
    QVERIFY(link.open());
    auto executor = makeExecutor({ "G0X1" });
    Controller *controller = &link.controller;
    // Here the helper starts the executor, not the test, so no context can be passed in. The
    // executor makes one through this creator when the start comes.
    executor->contextFactory().registerCreator<ExecutionContext>(
        [controller]() -> ExecutionContext * {
            return new ControllerExecutionContext(controller);
        });
    QSignalSpy started(executor->signals(), &ExecutableSignals::started);
    QSignalSpy done(executor->signals(), &ExecutableSignals::done);
    executor->lifecycleHelper()->startWhenInactive(controller);
    executor.reset(); // the helper holds it while it waits
    // A start that comes too early would need the event loop, so the loop runs for 50 ms before
    // the count is checked.
    QTest::qWait(50);
    QCOMPARE(started.count(), 0);

    QVERIFY(link.report(inactive));
    QVERIFY(done.wait(support::waitBoundMs));
    QCOMPARE(started.count(), 1);
    QCOMPARE(link.writtenLines(), QList<QByteArray> { "G0X1" });
}

void TestBindableExecutor::abortedExecutorNeverStarts()
{
    ControllerLink link;
    link.state = "Run";
    QVERIFY(link.open());
    auto executor = makeExecutor({ "G0X1" });
    QSignalSpy started(executor->signals(), &ExecutableSignals::started);
    // This watches the executor without holding it, so it turns null once the helper has given up
    // the last share.
    QPointer<ProgramExecutor> alive(executor.data());
    executor->lifecycleHelper()->startWhenInactive(&link.controller);
    // The abort comes while the helper is still waiting. The Idle report below would otherwise
    // start the run, as startsWhenInactive shows.
    executor->abort(true);
    executor.reset();

    QVERIFY(link.report("Idle"));
    QTRY_VERIFY(alive.isNull()); // the helper let it go
    QCOMPARE(started.count(), 0);
    QVERIFY(link.writtenLines().isEmpty());
}

void TestBindableExecutor::prolongedUntilTheMachineStops_data()
{
    QTest::addColumn<bool>("oldIdle");
    QTest::newRow("Run reported before the answer") << false;
    // The controller answers the move once planned; the report before its
    // cycle still says Idle.
    QTest::newRow("an old Idle at the answer") << true;
}

void TestBindableExecutor::prolongedUntilTheMachineStops()
{
    QFETCH(bool, oldIdle);
    ControllerLink link;
    QVERIFY(link.open());
    link.peer.setAutoOk(false);
    auto executor = makeExecutor({ "G0X100" });
    QSignalSpy done(executor->signals(), &ExecutableSignals::done);
    executor->lifecycleHelper()->prolongToInactivity(); // before the start: carried out later
    executor->start(link.context());
    executor.reset();
    QTRY_COMPARE(link.peer.lines().size(), 1);
    // In the first case the status already says Run when the answer arrives. In the other only the
    // peer's state changes, without waiting for a report, so the executor may still see the
    // earlier Idle at that moment.
    if (oldIdle)
        link.state = "Run"; // every poll read from the answer on
    else
        QVERIFY(link.report("Run"));

    link.peer.reply(link.peer.lines().at(0), "ok");
    // An empty sent queue shows that the answer has been taken in. From here only the state of the
    // machine keeps the run open.
    QTRY_COMPARE(link.queue()->sentCount(), 0);
    QVERIFY(link.report("Run"));
    // Three more polls give a run that would end too early the time to do so before done is
    // counted.
    QVERIFY(link.peer.waitPolls(3));
    QCOMPARE(done.count(), 0); // answered, but the machine still moves

    // The end may come while the report is taken in.
    QVERIFY(link.report("Idle"));
    QTRY_COMPARE(done.count(), 1);
}

// The run's last answer comes while the controller's reports are silent:
// the Idle it reported last is no state of now, and the run lasts until a
// fresh report shows the machine at rest.
void TestBindableExecutor::aSilentControllersLastIdleEndsNoRun()
{
    ControllerLink link;
    QVERIFY(link.open());
    link.peer.setAutoOk(false);
    // $G is a query that moves no axis, so no motion delays the end of this run. Only the lack of
    // a fresh report does.
    auto executor = makeExecutor({ "$G" });
    QSignalSpy done(executor->signals(), &ExecutableSignals::done);
    executor->lifecycleHelper()->prolongToInactivity();
    executor->start(link.context());
    executor.reset();
    QTRY_COMPARE(link.peer.lines().size(), 1);
    link.reportsHeld = true;
    // Silence is noticed only after reports have been missing for a while, so the answer must wait
    // until the status says so. Sent earlier, it would meet a status that still counts as current.
    QTRY_VERIFY_WITH_TIMEOUT(link.status()->isSilent(), support::waitBoundMs);

    link.peer.reply(link.peer.lines().at(0), "ok");
    QTRY_COMPARE(link.queue()->sentCount(), 0);
    // Two turns of the event loop let an end that was queued by the answer come through before the
    // count is checked.
    support::runTurns(2);
    QCOMPARE(done.count(), 0);

    link.reportsHeld = false;
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, support::waitBoundMs);
}

void TestBindableExecutor::commandCheckMessages()
{
    // Code 0 has a text of its own, while code 1 gets the general one. The category id is compared
    // with a literal, so a change of the id fails here.
    QCOMPARE(error::commandCheckError(0).message(), QStringLiteral("Bad subroutine repeat count"));
    QCOMPARE(error::commandCheckError(1).message(), QStringLiteral("Error"));
    QCOMPARE(error::commandCheckError(0).categoryId(), quint64(0x9FA84647EF99FBE9ull));
}

QTEST_MAIN(TestBindableExecutor)
#include "tst_bindableexecutor.moc"
