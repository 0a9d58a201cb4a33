#include "support/eventloop.h"
#include "support/heldcallback.h"
#include "util/compositeexecutable.h"
#include "util/executableworktime.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The slack a busy test machine may add to a measured time.
constexpr qint64 slackMs = 500;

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

    step.start();
    support::runOneTurn();
    QVERIFY(step.elapsedMs() >= 90000);
    QVERIFY(step.elapsedMs() < 90000 + slackMs);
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
    QVERIFY(frozen >= 5020);
    QTest::qSleep(20);
    QCOMPARE(time.elapsed(), frozen);
    QVERIFY(time.isStopped());

    // The offset was used up: the next run starts from zero.
    time.start();
    QVERIFY(time.elapsed() < slackMs);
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
    QCOMPARE(time.elapsed(), frozen + 100);

    time.start();
    QTest::qSleep(int(slackMs) + 100);
    time.start(); // restarts from zero, offset included
    QVERIFY(time.elapsed() >= 100);
    QVERIFY(time.elapsed() < 100 + slackMs);
}

void TestWorkTime::compositeAddsUpItsSteps()
{
    // Offsets stand in for long steps, so nothing has to sleep for seconds.
    support::HeldCallback first;
    support::HeldCallback second;
    CompositeExecutable composite;
    auto *a = new Executable(first.work());
    auto *b = new Executable(second.work());
    a->setElapsedOffset(2000);
    b->setElapsedOffset(3000);
    composite.addOwnedExecutable(a);
    composite.addOwnedExecutable(b);

    composite.start();
    for (int i = 0; i < 5 && !a->isRunning(); ++i)
        support::runOneTurn();
    first.done(true);
    for (int i = 0; i < 5 && !b->isRunning(); ++i)
        support::runOneTurn();
    QVERIFY(b->isRunning());
    const qint64 whileSecondRuns = composite.elapsedMs();
    QVERIFY2(whileSecondRuns >= 5000 && whileSecondRuns < 5000 + slackMs,
        qPrintable(QString::number(whileSecondRuns)));

    second.done(true);
    for (int i = 0; i < 10 && composite.isRunning(); ++i)
        support::runOneTurn();
    QVERIFY(!composite.isRunning());
    const qint64 atEnd = composite.elapsedMs();
    QVERIFY2(atEnd >= 5000 && atEnd < 5000 + slackMs, qPrintable(QString::number(atEnd)));
    QCOMPARE(composite.elapsedText(), QStringLiteral("00:00:05"));
}

void TestWorkTime::ticksEverySecondWhileRunning()
{
    support::HeldCallback held;
    Executable step(held.work());
    QSignalSpy ticks(step.signals(), &ExecutableSignals::workElapsedTimeChanged);
    step.start();
    QVERIFY(ticks.wait(1500));
    held.done(true);
    support::runOneTurn();
    QVERIFY(!step.isRunning());
    const int afterFinish = ticks.count();
    QTest::qWait(1200);
    QCOMPARE(ticks.count(), afterFinish);
}

QTEST_GUILESS_MAIN(TestWorkTime)
#include "tst_worktime.moc"
