/*
 * Exercises the ways of handing a call to the thread of a QObject: plain and delayed posts, posts
 * through LastPostable, where a newer call replaces the pending one, and posts through
 * LockedPostable, which hold a shared object. The pattern is to post a call that records something
 * in a local variable, turn the event loop for a set number of turns or until a condition holds,
 * and then check the record. The calls capture locals by reference, so none may run after its test
 * has returned.
 */
#include "support/eventloop.h"
#include "util/lastpostable.h"
#include "util/lockedpostable.h"
#include "util/postable.h"
#include "util/sharedptrdelayeddelete.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// A shared object that posts through LockedPostable, as command contexts do.
class LockedTarget : public SharedPtrDelayedDelete, public LockedPostable<LockedTarget>
{
public:
    LockedTarget()
        : LockedPostable<LockedTarget>(this)
    { }
};

// Counts its own destruction, to tell when a posted call was discarded.
struct DestructionCounter
{
    explicit DestructionCounter(int *count)
        : count(count)
    { }
    // Declaring the move constructor removes the copy constructor, so a lambda that holds a
    // counter can only be moved. However often the call changes hands, one instance at a time
    // carries the pointer.
    DestructionCounter(DestructionCounter &&other) noexcept
        : count(other.count)
    {
        // Without this each moved-from shell would count as well, and one discarded call would be
        // reported several times.
        other.count = nullptr;
    }
    ~DestructionCounter()
    {
        if (count)
            ++*count;
    }
    int *count;
};

} // namespace

class TestPostable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void postRunsOnALaterTurnNeverInside();
    void callsPostedInOneTurnRunInOrder();
    void moveOnlyCallsCanBePosted();
    // QtTest runs the _data slot first and then the test once for each row, with QFETCH reading
    // the row's columns by name.
    void callForDeletedTargetNeverRuns_data();
    void callForDeletedTargetNeverRuns();
    void nullTargetDropsTheCall();
    void postFromAnotherThreadRunsInTargetThread();
    void delayedPostFromAnotherThreadRunsInTargetThread();
    void delayedPostWaitsForItsDelay();
    void delayedTimerType_data();
    void delayedTimerType();

    void lastPostableRunsOnlyTheLastOfABurst();
    void lastPostableRunsAgainAfterDelivery();
    void lastPostableLeavesOtherPostsAlone();
    void lastPostableGetFindsOrCreates();
    void lastPostableDiesWithItsParent();

    void lockedPostKeepsObjectAliveUntilCallRan();
    void lockedPostWithoutOwnerStillRuns();
};

void TestPostable::postRunsOnALaterTurnNeverInside()
{
    QObject target;
    Postable postable(&target);
    int runs = 0;
    postable.post([&runs] { ++runs; });
    // Still zero right after posting: the call must not run inside post(), even though poster and
    // target share a thread.
    QCOMPARE(runs, 0);
    support::runOneTurn();
    QCOMPARE(runs, 1);
}

void TestPostable::callsPostedInOneTurnRunInOrder()
{
    QObject target;
    QString order;
    for (char c : { 'a', 'b', 'c' })
        postToThread(&target, [&order, c] { order += QLatin1Char(c); });
    support::runOneTurn();
    QCOMPARE(order, QStringLiteral("abc"));
}

void TestPostable::moveOnlyCallsCanBePosted()
{
    QObject target;
    auto owned = std::make_unique<int>(42);
    int seen = 0;
    // The unique_ptr makes the closure move-only, so this would not compile if the call had to be
    // copied anywhere on its way, as std::function requires.
    postToThread(&target, [owned = std::move(owned), &seen] { seen = *owned; });
    support::runOneTurn();
    QCOMPARE(seen, 42);
}

void TestPostable::callForDeletedTargetNeverRuns_data()
{
    QTest::addColumn<int>("delayMs");
    // A negative delay is this test's own mark for a plain post; it is never passed on as a delay.
    QTest::newRow("posted") << -1;
    QTest::newRow("delayed") << 10;
}

void TestPostable::callForDeletedTargetNeverRuns()
{
    QFETCH(int, delayMs);
    auto *target = new QObject;
    bool ran = false;
    int destroyedCalls = 0;
    // The counter moves along with the call, so destroyedCalls stays 0 until the place that
    // finally holds the call lets go of it.
    PostedCall call = [&ran, counter = DestructionCounter(&destroyedCalls)] { ran = true; };
    if (delayMs < 0)
        postToThread(target, std::move(call));
    else
        postDelayedToThread(target, delayMs, std::move(call));
    // The target goes while the call is pending, before the event loop has had a turn.
    delete target;
    // Waits past the moment the call would have run: 50 ms for the plain post, 60 ms for the one
    // delayed by 10 ms.
    QTest::qWait(qMax(delayMs, 0) + 50);
    QVERIFY(!ran);
    QCOMPARE(destroyedCalls, 1); // discarded, not leaked
}

void TestPostable::nullTargetDropsTheCall()
{
    Postable postable(nullptr);
    bool ran = false;
    postable.post([&ran] { ran = true; });
    postable.postDelayed(0, [&ran] { ran = true; });
    QTest::qWait(20);
    QVERIFY(!ran);
}

void TestPostable::postFromAnotherThreadRunsInTargetThread()
{
    QObject target;
    QThread *ranIn = nullptr;
    std::unique_ptr<QThread> poster(QThread::create([&target, &ranIn] {
        postToThread(&target, [&ranIn] { ranIn = QThread::currentThread(); });
    }));
    poster->start();
    // Blocks this thread without turning its event loop, so the post is complete here but its call
    // has not run. Only the loop inside QTRY_COMPARE delivers it, which also means ranIn is
    // written and read in one thread.
    poster->wait();
    QTRY_COMPARE(ranIn, QThread::currentThread());
}

void TestPostable::delayedPostFromAnotherThreadRunsInTargetThread()
{
    // The posting thread has no event loop, so it could not run a timer itself.
    QObject target;
    QThread *ranIn = nullptr;
    std::unique_ptr<QThread> poster(QThread::create([&target, &ranIn] {
        postDelayedToThread(&target, 20, [&ranIn] { ranIn = QThread::currentThread(); });
    }));
    poster->start();
    poster->wait();
    QTRY_COMPARE(ranIn, QThread::currentThread());
}

void TestPostable::delayedPostWaitsForItsDelay()
{
    QObject target;
    Postable postable(&target);
    QElapsedTimer clock;
    clock.start();
    // No elapsed time is negative, so -1 means that the call has not run yet.
    qint64 ranAfter = -1;
    postable.postDelayed(60, [&] { ranAfter = clock.elapsed(); });
    // These turns deliver posted events only and never fire a timer, so the
    // check holds however long they take: the call is not a plain post.
    support::runTurns(3);
    QCOMPARE(ranAfter, qint64(-1));
    QTRY_VERIFY(ranAfter >= 0);
    // A precise timer never fires early; lateness is no fault.
    QVERIFY2(ranAfter >= 55, qPrintable(QString::number(ranAfter)));
}

void TestPostable::delayedTimerType_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("timerType");
    // The two rows sit on either side of the limit: at 1999 ms the timer is still precise, at 2000
    // ms it is coarse.
    QTest::newRow("1999 ms is precise") << 1999 << int(Qt::PreciseTimer);
    QTest::newRow("2000 ms is coarse") << 2000 << int(Qt::CoarseTimer);
}

void TestPostable::delayedTimerType()
{
    QFETCH(int, delayMs);
    QFETCH(int, timerType);
    QObject target;
    postDelayedToThread(&target, delayMs, [] {});
    // The loop is never turned, so the timer cannot fire during the test. It must already exist as
    // a child of the target when the post returns, and as a child it is deleted with the target.
    const auto timers = target.findChildren<QTimer *>();
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first()->interval(), delayMs);
    QCOMPARE(int(timers.first()->timerType()), timerType);
    QVERIFY(timers.first()->isSingleShot());
}

void TestPostable::lastPostableRunsOnlyTheLastOfABurst()
{
    QObject owner;
    LastPostable *last = LastPostable::get(0x1234, &owner);
    QList<int> ran;
    int destroyedCalls = 0;
    // The first post has nothing to replace, the second discards call 1 and the third discards
    // call 2. That makes two destructions before the loop turns, with call 3 still pending.
    for (int i = 1; i <= 3; ++i)
        last->post([&ran, i, counter = DestructionCounter(&destroyedCalls)] { ran.append(i); });
    QCOMPARE(destroyedCalls, 2); // the first two were discarded without running
    support::runOneTurn();
    QCOMPARE(ran, QList<int>({ 3 }));
}

void TestPostable::lastPostableRunsAgainAfterDelivery()
{
    QObject owner;
    LastPostable *last = LastPostable::get(0x1234, &owner);
    int runs = 0;
    last->post([&runs] { ++runs; });
    support::runOneTurn();
    // Delivery must leave the object ready for another post; a stale pending state would lose this
    // second call.
    last->post([&runs] { ++runs; });
    support::runOneTurn();
    QCOMPARE(runs, 2);
}

void TestPostable::lastPostableLeavesOtherPostsAlone()
{
    QObject owner;
    LastPostable *first = LastPostable::get(1, &owner);
    LastPostable *second = LastPostable::get(2, &owner);
    QStringList ran;
    // Of the five posts only "first" is dropped, replaced by "first again", which takes a new
    // place at the end of the queue and so runs after "second". The delayed call is not replaced
    // by the later post and comes last, as it waits for a timer.
    postToThread(&owner, [&ran] { ran << QStringLiteral("owner"); });
    first->post([&ran] { ran << QStringLiteral("first"); });
    second->post([&ran] { ran << QStringLiteral("second"); });
    first->postDelayed(0, [&ran] { ran << QStringLiteral("delayed"); });
    first->post([&ran] { ran << QStringLiteral("first again"); });
    QTRY_COMPARE(ran.size(), 4);
    QCOMPARE(ran,
        QStringList({ QStringLiteral("owner"), QStringLiteral("second"),
            QStringLiteral("first again"), QStringLiteral("delayed") }));
}

void TestPostable::lastPostableGetFindsOrCreates()
{
    QObject owner;
    QObject otherOwner;
    // The object name is the key in lower-case hexadecimal without padding, which is why 0x0F
    // below gives "f" and not "0f".
    const quint64 key = 0xBF2DF983953CAE4Full;
    LastPostable *found = LastPostable::get(key, &owner);
    QCOMPARE(found->objectName(), QStringLiteral("bf2df983953cae4f"));
    QCOMPARE(found->parent(), &owner);
    QCOMPARE(LastPostable::get(key, &owner), found);
    QVERIFY(LastPostable::get(0x0F, &owner) != found);
    QCOMPARE(LastPostable::get(0x0F, &owner)->objectName(), QStringLiteral("f"));
    // The lookup is bound to the parent: the same key under another owner gives a separate object.
    QVERIFY(LastPostable::get(key, &otherOwner) != found);
}

void TestPostable::lastPostableDiesWithItsParent()
{
    auto *owner = new QObject;
    bool ran = false;
    // The returned pointer need not be kept, because the parent owns the object; deleting the
    // parent takes the pending call with it.
    LastPostable::get(7, owner)->post([&ran] { ran = true; });
    delete owner;
    support::runOneTurn();
    QVERIFY(!ran);
}

void TestPostable::lockedPostKeepsObjectAliveUntilCallRan()
{
    auto shared = SharedPtrDelayedDelete::makeShared<LockedTarget>();
    // Becomes null when the object is destroyed, so it observes the lifetime without extending it.
    QPointer<LockedTarget> watcher(shared.data());
    bool ranWhileAlive = false;
    shared->post([&] { ranWhileAlive = !watcher.isNull(); });
    shared.reset(); // the owner lets go while the call is pending
    QVERIFY(watcher);
    support::runOneTurn();
    QVERIFY(ranWhileAlive);
    // The call has run and its hold is gone, but the object is destroyed by a deferred delete,
    // which needs this separate step.
    support::runDeferredDeletes();
    QVERIFY(watcher.isNull());
}

void TestPostable::lockedPostWithoutOwnerStillRuns()
{
    // Lives on the stack with no shared pointer to it, so there is no ownership the post could
    // hold on to; the call has to be delivered all the same.
    LockedTarget plain;
    bool ran = false;
    plain.post([&ran] { ran = true; });
    plain.postDelayed(0, [&ran] { ran = true; });
    support::runOneTurn();
    QVERIFY(ran);
}

QTEST_GUILESS_MAIN(TestPostable)
#include "tst_postable.moc"
