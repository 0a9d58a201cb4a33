/*
 * Checks that lowerThreadsNamed makes threads nicer when their name begins with a given text, and
 * leaves others alone. Three threads park on semaphores, so they exist while their niceness is
 * read back by kernel thread id.
 */
#include "util/threadpriority.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A named thread that tells its id and waits until told to end.
class NamedThread : public QThread
{
public:
    // QThread gives the system thread its object name when it starts, so the name is set before
    // start().
    explicit NamedThread(const QString &name) { setObjectName(name); }
    ~NamedThread() override
    {
        // Must come before wait(), or run() would never return.
        done.release();
        wait();
    }
    pid_t id()
    {
        // Takes the only permit run() releases, so a second call would block forever.
        started.acquire();
        return m_id;
    }

    QSemaphore started;
    QSemaphore done;

protected:
    void run() override
    {
        m_id = pid_t(syscall(SYS_gettid));
        started.release();
        done.acquire();
    }

private:
    pid_t m_id = 0;
};

// On Linux, PRIO_PROCESS with a thread id reads that single thread.
int niceness(pid_t thread) { return getpriority(PRIO_PROCESS, id_t(thread)); }

} // namespace

class TestThreadPriority : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lowersOnlyThreadsOfTheName();
};

void TestThreadPriority::lowersOnlyThreadsOfTheName()
{
    NamedThread first(QStringLiteral("drawer-0"));
    NamedThread second(QStringLiteral("drawer-1"));
    NamedThread other(QStringLiteral("link"));
    first.start();
    second.start();
    other.start();
    const pid_t firstId = first.id();
    const pid_t secondId = second.id();
    const pid_t otherId = other.id();
    const int before = niceness(otherId);
    // Nothing would be left to lower.
    if (before >= 10)
        QSKIP("the suite runs at niceness 10 or more already");

    QCOMPARE(lowerThreadsNamed("drawer-", 10), 2);
    QCOMPARE(niceness(firstId), 10);
    QCOMPARE(niceness(secondId), 10);
    QCOMPARE(niceness(otherId), before);
    QCOMPARE(niceness(pid_t(syscall(SYS_gettid))), before);
    // Already as low: nothing to do, and never raised.
    QCOMPARE(lowerThreadsNamed("drawer-", 10), 0);
    QCOMPARE(lowerThreadsNamed("drawer-", 5), 0);
    QCOMPARE(niceness(firstId), 10);
}

QTEST_GUILESS_MAIN(TestThreadPriority)
#include "tst_threadpriority.moc"
