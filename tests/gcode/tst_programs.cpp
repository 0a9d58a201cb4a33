/*
 * Tests how a program hands out its lines, tracks them in an execution state and runs them through
 * executors. Some tests drive the state or the program directly, while others start it against a
 * fake controller and compare the lines that arrive there. Runs are treated as asynchronous: a spy
 * on the done signal is set up before start() and cleared before the next run. The last tests
 * delete a program early and check what still happens afterwards.
 */
#include "controller/executors/stringexecutor.h"
#include "gcode/gcodeprogramdata.h"
#include "gcode/programs/gcodeprogram.h"
#include "support/controllerlink.h"
#include "support/messagelog.h"
#include "support/waitbound.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using support::ControllerLink;
using Line = support::FakeController::Line;

namespace {

// Attaches the data before loading the text, so the program already holds it when the lines
// arrive. The returned pointer lets a second program read the same data.
GCodeProgramData *giveText(ProgramWithData *program, const QString &text)
{
    auto *data = new GCodeProgramData(program, program);
    program->setData(data);
    data->loadText(text);
    return data;
}

// Line i reads G1X followed by i, so a received line tells its own index: a count of 3 gives G1X0,
// G1X1, G1X2.
QStringList numberedLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("G1X%1").arg(i));
    return lines;
}

// Counts createExecutors calls.
class CountingProgram : public Program
{
public:
    int created = 0;

protected:
    // Adds no executor, so a run has no step to execute and must still report done.
    void createExecutors(ExecutionContext *) override { ++created; }
};

// The check for an earlier signal comes first because done may already have been emitted inside
// start(), and wait() returns true only for a signal that arrives during the call. A spy that
// still holds the last run's signal would pass at once.
bool finishRun(QSignalSpy &done) { return !done.isEmpty() || done.wait(support::waitBoundMs); }

} // namespace

class TestPrograms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void executionState();
    void linesAreHandedOutAsStored();
    void sharedStateMovesTheOwnersIndexes();
    void restartResetsOnlyAFinishedRun_data();
    void restartResetsOnlyAFinishedRun();
    void startDropsTheLastRunsExecutors();
    void factoryReplacesCreateExecutors();
    void mainExecutorSignalsOnlyAChange();
    void deleteWhenDoneDeletesOnce();
    void programDeletedMidRun();
    void programGoneBeforeItsMessage();
};

void TestPrograms::executionState()
{
    ProgramExecutionState state;
    QSignalSpy runs(
        state.executionStateEvents(), &ProgramExecutionStateEvents::runCommandIndexChanged);
    QSignalSpy dones(
        state.executionStateEvents(), &ProgramExecutionStateEvents::doneCommandIndexChanged);
    QSignalSpy resets(
        state.executionStateEvents(), &ProgramExecutionStateEvents::executionIndexesResetted);

    // Both indexes start at -1, so writing -1 changes nothing and must not signal.
    state.setRunCommandIndex(-1);
    state.setDoneCommandIndex(-1);
    QCOMPARE(runs.count() + dones.count(), 0);
    state.setRunCommandIndex(4);
    state.setDoneCommandIndex(3);
    // Repeats the current value, so the run count stays at 1.
    state.setRunCommandIndex(4);
    QCOMPARE(runs.count(), 1);
    QCOMPARE(dones.count(), 1);

    state.setFinished(true);
    state.setStartIndex(10);
    const QList<int> started { state.nextCommandIndex(), state.responseCommandIndex(),
        state.runCommandIndex(), state.doneCommandIndex() };
    QCOMPARE(started, (QList<int> { 10, 10, -1, 9 }));
    QVERIFY(!state.isFinished());
    // The 2 are the earlier run and done signals; setStartIndex() moves the indexes without
    // announcing it.
    QCOMPARE(runs.count() + dones.count() + resets.count(), 2);

    state.resetIndexes();
    state.resetIndexes(); // announced even when already at the start
    const QList<int> reset { state.nextCommandIndex(), state.responseCommandIndex(),
        state.runCommandIndex(), state.doneCommandIndex() };
    QCOMPARE(reset, (QList<int> { 0, 0, -1, -1 }));
    QCOMPARE(resets.count(), 2);
}

void TestPrograms::linesAreHandedOutAsStored()
{
    GCodeProgram program;
    QVERIFY(!program.nextCommand()); // no data
    giveText(&program, "  g0 x1 ; move\n\nG1 (cut)");
    // Marks a missing command. With an empty default, a missing second line would pass for the
    // blank one.
    const QString none = QStringLiteral("<none>");
    QCOMPARE(program.nextCommand().value_or(none), QStringLiteral("  g0 x1 ; move"));
    QCOMPARE(program.nextCommand().value_or(none), QString(""));
    QCOMPARE(program.nextCommand().value_or(none), QStringLiteral("G1 (cut)"));
    QVERIFY(!program.nextCommand());
    QVERIFY(!program.nextCommand());
    // Asking past the end leaves the index at the line count instead of moving it on.
    QCOMPARE(program.nextCommandIndex(), 3);
}

void TestPrograms::sharedStateMovesTheOwnersIndexes()
{
    GCodeProgram task;
    GCodeProgram inner;
    inner.setData(giveText(&task, numberedLines(3).join('\n')));
    inner.shareExecutionState(&task);
    // The start is set on the task, the line is taken from the inner program, and the task's index
    // moves from 1 to 2: both work on one state.
    task.setStartIndex(1);
    QCOMPARE(inner.nextCommand().value_or(QString()), QStringLiteral("G1X1"));
    QCOMPARE(task.nextCommandIndex(), 2);
    QCOMPARE(inner.executionStateEvents(), task.executionStateEvents());
}

void TestPrograms::restartResetsOnlyAFinishedRun_data()
{
    QTest::addColumn<int>("startIndex"); // -1: none set
    QTest::addColumn<int>("resets");
    QTest::addColumn<QList<QByteArray>>("written");
    QTest::newRow("finished run restarts at 0")
        << -1 << 1 << QList<QByteArray> { "G1X0", "G1X1", "G1X2", "G1X3" };
    QTest::newRow("chosen start line") << 2 << 0 << QList<QByteArray> { "G1X2", "G1X3" };
}

void TestPrograms::restartResetsOnlyAFinishedRun()
{
    QFETCH(int, startIndex);
    QFETCH(int, resets);
    QFETCH(QList<QByteArray>, written);

    ControllerLink link;
    QVERIFY(link.open());
    GCodeProgram program;
    giveText(&program, numberedLines(4).join('\n'));
    QSignalSpy done(program.signals(), &ExecutableSignals::done);
    program.start(link.context());
    QVERIFY(finishRun(done));
    QCOMPARE(program.doneCommandIndex(), 3);
    done.clear();
    // Drops the first run's lines, so the comparison below sees only the second run.
    link.peer.clearReceived();

    QSignalSpy resetted(
        program.executionStateEvents(), &ProgramExecutionStateEvents::executionIndexesResetted);
    if (startIndex >= 0)
        program.setStartIndex(startIndex);
    program.start(link.context());
    QVERIFY(finishRun(done));
    QCOMPARE(resetted.count(), resets);
    QCOMPARE(link.writtenLines(), written);
    QCOMPARE(program.doneCommandIndex(), 3);
}

void TestPrograms::startDropsTheLastRunsExecutors()
{
    ControllerLink link;
    QVERIFY(link.open());
    Program program;
    // Watches the executor without keeping it alive, so the program alone decides how long it
    // lives.
    QPointer<StringExecutor> idle;
    program.setExecutorFactory([&](ExecutionContext *) {
        // Disabled, so it never starts and stays held.
        auto waiting = SharedPtrDelayedDelete::makeShared<StringExecutor>();
        waiting->setEnabled(false);
        idle = waiting.data();
        auto running = SharedPtrDelayedDelete::makeShared<StringExecutor>();
        running->feedFromList({ "G0X1" });
        program.addExecutor(waiting);
        program.addExecutor(running);
    });
    QSignalSpy done(program.signals(), &ExecutableSignals::done);
    program.start(link.context());
    QVERIFY(finishRun(done));
    // Copied before the second start, because the factory then points idle at a new executor.
    const QPointer<StringExecutor> firstIdle = idle;
    QVERIFY(firstIdle);
    QCOMPARE(program.steps().size(), 1); // a finished executor leaves by itself

    done.clear();
    program.start(link.context());
    QVERIFY(finishRun(done));
    QCOMPARE(program.steps().size(), 1); // not the first run's idle one
    // Polls, since the released executor may be destroyed only after control returns to the event
    // loop.
    QTRY_VERIFY(firstIdle.isNull());
    QCOMPARE(link.writtenLines(), (QList<QByteArray> { "G0X1", "G0X1" }));
}

void TestPrograms::factoryReplacesCreateExecutors()
{
    CountingProgram program;
    int made = 0;
    program.setExecutorFactory([&made](ExecutionContext *) { ++made; });
    QSignalSpy done(program.signals(), &ExecutableSignals::done);
    program.start();
    QVERIFY(finishRun(done));
    QCOMPARE(made, 1);
    QCOMPARE(program.created, 0);

    // An empty function removes the factory, so the next run goes back to createExecutors().
    program.setExecutorFactory({});
    done.clear();
    program.start();
    QVERIFY(finishRun(done));
    QCOMPARE(program.created, 1);
}

void TestPrograms::mainExecutorSignalsOnlyAChange()
{
    Program program;
    QSignalSpy changed(&program, &Program::mainExecutorChanged);
    auto first = SharedPtrDelayedDelete::makeShared<StringExecutor>();
    auto second = SharedPtrDelayedDelete::makeShared<StringExecutor>();
    program.setMainExecutor(first);
    program.setMainExecutor(first);
    QCOMPARE(changed.count(), 1);
    program.setMainExecutor(second);
    QCOMPARE(changed.count(), 2);
    // The program hands out a weak reference, which has to be promoted before it can be compared.
    QCOMPARE(program.mainExecutor().toStrongRef(), qSharedPointerCast<ProgramExecutor>(second));
}

void TestPrograms::deleteWhenDoneDeletesOnce()
{
    QPointer<Program> program(new Program);
    QSignalSpy destroyed(program.data(), &QObject::destroyed);
    program->deleteWhenDone();
    program->deleteWhenDone();
    // Lets the event loop run, so a deletion scheduled too early would show here.
    QTest::qWait(20);
    QVERIFY(program); // not before its run is done
    program->start();
    QTRY_VERIFY(program.isNull());
    QCOMPARE(destroyed.count(), 1);
}

void TestPrograms::programDeletedMidRun()
{
    ControllerLink link;
    QVERIFY(link.open());
    // Without automatic answers the run stays open with lines still unanswered when the program is
    // deleted.
    link.peer.setAutoOk(false);
    QObject owner;
    auto *program = new GCodeProgram(&owner);
    giveText(program, numberedLines(400).join('\n'));
    program->start(link.context());
    QTRY_VERIFY(link.peer.lines().size() >= 3);
    ProgramExecutor::SPtr executor = program->mainExecutor().toStrongRef();
    QVERIFY(executor);
    QSignalSpy executorDone(executor->signals(), &ExecutableSignals::done);
    QPointer<ProgramExecutor> alive(executor.data());
    // Gives up the test's own strong reference; while it was held, the executor could not be
    // destroyed and the last check would fail.
    executor.reset();

    delete program;
    // Reports and answers for lines of the gone program reach its executor.
    const QVector<Line> inFlight = link.peer.lines();
    for (const Line &line : inFlight) {
        link.peer.sendLine("run" + support::FakeController::frame(line.number));
        link.peer.reply(line, "ok");
    }
    // What it still had in hand goes out; the program's other lines do not.
    link.peer.setAutoOk(true);
    QVERIFY(executorDone.wait(support::waitBoundMs));
    // Far fewer than the 400 lines may have arrived, which shows that sending stopped with the
    // program; the actual number is printed on failure.
    QVERIFY2(
        link.peer.lines().size() < 100, QByteArray::number(link.peer.lines().size()).constData());
    QTRY_VERIFY(alive.isNull());
}

void TestPrograms::programGoneBeforeItsMessage()
{
    support::MessageLog log;
    QObject owner;
    // Deleted before the event loop runs, so its construction message must not appear; the single
    // one expected below belongs to the kept program.
    delete new GCodeProgram(&owner);
    auto *kept = new GCodeProgram(&owner);
    QTRY_VERIFY(log.messages().filter("Program::Program").size() == 1);
    // Gives a late second message time to arrive before the count is checked again.
    QTest::qWait(20);
    QCOMPARE(log.messages().filter("Program::Program").size(), 1);
    QCOMPARE(log.messages().filter("Program::~Program").size(), 1);
    delete kept;
}

QTEST_MAIN(TestPrograms)
#include "tst_programs.moc"
