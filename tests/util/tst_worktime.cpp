/*
 * Checks how work time is counted, by the bare ExecutableSimpleWorkTime and through single and
 * composite executables: offsets, stopping, restarting, summing steps and the regular signal. The
 * work of a step is a held callback, so the test ends it by calling done() and then turns the
 * event loop for the news to arrive. Running times are checked against a range, whose lower end is
 * the offset and whose upper end adds a clock started before the work and read after it.
 */
#include "support/eventloop.h"
#include "support/heldcallback.h"
#include "support/waitbound.h"
#include "util/compositeexecutable.h"
#include "util/executableworktime.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A clock started just before the work time it brackets: read after it, it
// is an upper bound of that work time however slow the machine.
QElapsedTimer startedClock()
{
    QElapsedTimer clock;
    clock.start();
    return clock;
}

} // namespace

class TestWorkTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void offsetCountsFromTheStart();
    void stopFreezesAndFoldsTheOffset();
    void stopWhenStoppedAndRestart();
    void compositeAddsUpItsSteps();
    void ticksEverySecondWhileRunning();
};

void TestWorkTime::offsetCountsFromTheStart()
{
    support::HeldCallback held;
    Executable step(held.work());
    QCOMPARE(step.elapsedMs(), qint64(0));
    step.setElapsedOffset(90000);
    QCOMPARE(step.elapsedMs(), qint64(90000)); // before the start too

    const QElapsedTimer bracket = startedClock();
    step.start();
    support::runOneTurn();
    // Read before the bracket clock is; the other order could let the work time exceed its own
    // bound.
    const qint64 elapsed = step.elapsedMs();
    QVERIFY2(elapsed >= 90000 && elapsed <= 90000 + bracket.elapsed(),
        qPrintable(QString::number(elapsed)));
    // 90000 ms is one minute and thirty seconds; the few milliseconds run since do not show.
    QCOMPARE(step.elapsedText(), QStringLiteral("00:01:30"));
    held.done(true);
}

void TestWorkTime::stopFreezesAndFoldsTheOffset()
{
    ExecutableSimpleWorkTime time;
    time.setOffset(5000);
    time.start();
    QTest::qSleep(20);
    time.stop();
    const qint64 frozen = time.elapsed();
    // The offset of 5000 plus at least the 20 ms slept.
    QVERIFY(frozen >= 5020);
    QTest::qSleep(20);
    // A clock still running would have gained another 20 ms.
    QCOMPARE(time.elapsed(), frozen);
    QVERIFY(time.isStopped());

    // The offset was used up: the next run starts from zero.
    const QElapsedTimer bracket = startedClock();
    time.start();
    // An offset that was still pending would put this at 5000 or more, far above the bracket.
    QVERIFY(time.elapsed() <= bracket.elapsed());
}

void TestWorkTime::stopWhenStoppedAndRestart()
{
    ExecutableSimpleWorkTime time;
    time.start();
    QTest::qSleep(30);
    time.stop();
    const qint64 frozen = time.elapsed();
    time.setOffset(100);
    time.stop(); // already stopped: the offset is not folded in
    // While stopped, a new offset shows on top of the frozen time, and the second stop changes
    // neither.
    QCOMPARE(time.elapsed(), frozen + 100);

    time.start();
    QTest::qSleep(30);
    const QElapsedTimer bracket = startedClock();
    // Called while running: the 30 ms just slept must vanish, or the result would be at least 130.
    // No stop has folded the offset of 100, so it still counts.
    time.start(); // restarts from zero, offset included
    const qint64 elapsed = time.elapsed();
    QVERIFY2(
        elapsed >= 100 && elapsed <= 100 + bracket.elapsed(), qPrintable(QString::number(elapsed)));
}

void TestWorkTime::compositeAddsUpItsSteps()
{
    // Offsets stand in for long steps, so nothing has to sleep for seconds.
    support::HeldCallback first;
    support::HeldCallback second;
    // Declared after the callbacks, so it is destroyed before them and its steps never outlive
    // what their work came from.
    CompositeExecutable composite;
    auto *a = new Executable(first.work());
    auto *b = new Executable(second.work());
    a->setElapsedOffset(2000);
    b->setElapsedOffset(3000);
    composite.addOwnedExecutable(a);
    composite.addOwnedExecutable(b);

    const QElapsedTimer bracket = startedClock();
    composite.start();
    // The number of turns is bounded, so a step that never starts fails the test instead of
    // hanging it.
    for (int i = 0; i < 5 && !a->isRunning(); ++i)
        support::runOneTurn();
    first.done(true);
    for (int i = 0; i < 5 && !b->isRunning(); ++i)
        support::runOneTurn();
    QVERIFY(b->isRunning());
    // 2000 from the finished step plus 3000 from the running one, and the real time spent since
    // the start.
    const qint64 whileSecondRuns = composite.elapsedMs();
    QVERIFY2(whileSecondRuns >= 5000 && whileSecondRuns <= 5000 + bracket.elapsed(),
        qPrintable(QString::number(whileSecondRuns)));

    second.done(true);
    for (int i = 0; i < 10 && composite.isRunning(); ++i)
        support::runOneTurn();
    QVERIFY(!composite.isRunning());
    const qint64 atEnd = composite.elapsedMs();
    QVERIFY2(
        atEnd >= 5000 && atEnd <= 5000 + bracket.elapsed(), qPrintable(QString::number(atEnd)));
    QCOMPARE(composite.elapsedText(), QStringLiteral("00:00:05"));
}

void TestWorkTime::ticksEverySecondWhileRunning()
{
    support::HeldCallback held;
    Executable step(held.work());
    QSignalSpy ticks(step.signals(), &ExecutableSignals::workElapsedTimeChanged);
    step.start();
    QVERIFY(ticks.wait(support::waitBoundMs));
    held.done(true);
    support::runOneTurn();
    QVERIFY(!step.isRunning());
    // Counted only once the step has stopped, so a tick sent before that is not held against it.
    const int afterFinish = ticks.count();
    // Longer than the one-second period, so a timer left running would tick at least once more.
    QTest::qWait(1200);
    QCOMPARE(ticks.count(), afterFinish);
}

QTEST_GUILESS_MAIN(TestWorkTime)
#include "tst_worktime.moc"
