#include "util/threadtask.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

class TestThreadTask : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void progressIsClamped_data();
    void progressIsClamped();
    void workRunsOnItsOwnThreadAndFinishes();
    void estimateIsMadeOnceAfter100Ms();
    void noEstimateWithMaximumZero();
    void cancelledWorkIsNotFinished();
    void destroyingRunningTaskCancelsAndJoins();
    void neverStartedTaskIsDestroyedAtOnce();
};

void TestThreadTask::progressIsClamped_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stored");
    QTest::newRow("negative") << 100 << -5 << 0;
    QTest::newRow("inside") << 100 << 42 << 42;
    QTest::newRow("above maximum") << 100 << 150 << 100;
    QTest::newRow("maximum zero") << 0 << 7 << 0;
}

void TestThreadTask::progressIsClamped()
{
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(int, stored);
    ThreadTask task(maximum);
    task.setProgress(value);
    QCOMPARE(task.progress(), stored);
    QCOMPARE(task.maximum(), maximum);
}

void TestThreadTask::workRunsOnItsOwnThreadAndFinishes()
{
    ThreadTask task;
    QThread *ranIn = nullptr;
    task.run([&ranIn](AsyncTask *t) {
        ranIn = QThread::currentThread();
        t->setProgress(100);
    });
    task.wait();
    QVERIFY(task.isFinished());
    QVERIFY(ranIn != nullptr);
    QVERIFY(ranIn != QThread::currentThread());
    QCOMPARE(task.progress(), 100);
}

void TestThreadTask::estimateIsMadeOnceAfter100Ms()
{
    ThreadTask task;
    QSignalSpy estimated(&task, &AsyncTask::timeEstimated);
    qint64 estimateAfterFirstReport = -1;
    qint64 firstReportAtMost = 0;
    // Started before the task's own clock, so it never reads less than it.
    QElapsedTimer outer;
    outer.start();
    task.run([&](AsyncTask *t) {
        t->setProgress(10); // too early to tell
        firstReportAtMost = outer.elapsed();
        estimateAfterFirstReport = t->estimatedTimeMs();
        QThread::msleep(150);
        t->setProgress(20); // about 150 ms for a fifth of the work
        t->setProgress(60);
        t->setProgress(90);
    });
    task.wait();
    QTRY_COMPARE(estimated.count(), 1);
    // A loaded machine may start the thread late; only an early report is
    // sure to come before the 100 ms mark.
    if (firstReportAtMost < 100)
        QCOMPARE(estimateAfterFirstReport, qint64(0));
    // Elapsed time times the whole-number factor 100 / 20.
    const qint64 estimate = task.estimatedTimeMs();
    QVERIFY2(estimate >= 150 * 5 && estimate % 5 == 0, qPrintable(QString::number(estimate)));
}

void TestThreadTask::noEstimateWithMaximumZero()
{
    ThreadTask task(0);
    task.run([](AsyncTask *t) {
        QThread::msleep(120);
        t->setProgress(50);
    });
    task.wait();
    QCOMPARE(task.progress(), 0);
    QCOMPARE(task.estimatedTimeMs(), qint64(0));
}

void TestThreadTask::cancelledWorkIsNotFinished()
{
    ThreadTask task;
    QAtomicInt started;
    task.run([&started](AsyncTask *t) {
        started.storeRelease(1);
        while (!t->isCancelled())
            QThread::msleep(1);
    });
    QTRY_COMPARE(started.loadAcquire(), 1);
    QVERIFY(!task.isFinished());
    task.cancel();
    task.wait();
    QVERIFY(task.isCancelled());
    QVERIFY(task.isFinished()); // it returned normally after seeing the request
}

void TestThreadTask::destroyingRunningTaskCancelsAndJoins()
{
    auto task = std::make_unique<ThreadTask>();
    QAtomicInt started;
    QAtomicInt sawCancel;
    task->run([&](AsyncTask *t) {
        started.storeRelease(1);
        while (!t->isCancelled())
            QThread::msleep(1);
        QThread::msleep(20); // still working when the destructor waits
        sawCancel.storeRelease(1);
    });
    QTRY_COMPARE(started.loadAcquire(), 1);
    task.reset();
    QCOMPARE(sawCancel.loadAcquire(), 1);
}

void TestThreadTask::neverStartedTaskIsDestroyedAtOnce()
{
    auto task = std::make_unique<ThreadTask>();
    task->setWork([](AsyncTask *) { QThread::sleep(10); });
    QElapsedTimer clock;
    clock.start();
    task.reset();
    // Far below the ten seconds the work would take, with room for a busy machine.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestThreadTask)
#include "tst_threadtask.moc"
