#include "util/latestjobthread.h"

#include <QSemaphore>
#include <QStringList>
#include <QTest>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// A thread whose first job has begun and holds it until released; what the
// jobs did is kept, in order, from whichever thread.
struct HeldThread
{
    std::mutex mutex;
    QStringList journal;
    QSemaphore started;
    QSemaphore release;
    std::unique_ptr<LatestJobThread> thread = std::make_unique<LatestJobThread>();

    HeldThread()
    {
        thread->post([this] {
            add(QStringLiteral("held in"));
            started.release();
            release.acquire();
            add(QStringLiteral("held out"));
        });
        started.acquire();
    }
    ~HeldThread() { release.release(); }

    void add(const QString &entry)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        journal << entry;
    }
    LatestJobThread::Job entry(const QString &name)
    {
        return [this, name] { add(name); };
    }
    QStringList taken()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return journal;
    }
    // The held job, then the one named.
    static QStringList heldThen(const QString &name)
    {
        return { QStringLiteral("held in"), QStringLiteral("held out"), name };
    }
};

} // namespace

class TestLatestJobThread : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Of the jobs that wait behind a busy one, only the last runs.
    void theLatestWaitingJobWins()
    {
        HeldThread held;
        held.thread->post(held.entry(QStringLiteral("older")));
        held.thread->post(held.entry(QStringLiteral("latest")));
        held.release.release();
        held.thread->wait();
        QCOMPARE(held.taken(), HeldThread::heldThen(QStringLiteral("latest")));
    }

    // A job run at once waits for the one under way, never beside it.
    void runNowFollowsTheJobUnderWay()
    {
        HeldThread held;
        std::thread caller([&] { held.thread->runNow(held.entry(QStringLiteral("now"))); });
        held.release.release();
        caller.join();
        QCOMPARE(held.taken(), HeldThread::heldThen(QStringLiteral("now")));
    }

    // The last state posted reaches the disk even when the owner goes.
    void endingFinishesTheWaitingJob()
    {
        HeldThread held;
        held.thread->post(held.entry(QStringLiteral("last")));
        held.release.release();
        held.thread.reset();
        QCOMPARE(held.taken(), HeldThread::heldThen(QStringLiteral("last")));
    }

    void aFailingJobIsContained()
    {
        HeldThread held;
        held.thread->post([] { throw std::runtime_error("disk full"); });
        held.release.release();
        held.thread->wait();
        held.thread->runNow(held.entry(QStringLiteral("after")));
        QCOMPARE(held.taken(), HeldThread::heldThen(QStringLiteral("after")));
    }
};

QTEST_GUILESS_MAIN(TestLatestJobThread)
#include "tst_latestjobthread.moc"
