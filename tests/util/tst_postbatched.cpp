#include "support/eventloop.h"
#include "util/postable.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// Counts the posted calls the application object receives: the batches.
class MetaCallCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};

} // namespace

class TestPostBatched : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void callsOfOneTurnShareOneEventAndKeepTheirOrder();
    void callsPostedWhileABatchRunsFollowOnTheSameTurn();
    void endlessChainLeavesTheEventLoopItsTurns();
    void plainPostEndsTheBatchsRounds();
    void afterCallsRunAtTheEndOfTheirBatch();
    void deletionWaitsForTheBatchToEnd();
    void callForDestroyedTargetNeverRuns();
    void handlersBatchRunsAtTheEndOfItsTurn_data();
    void handlersBatchRunsAtTheEndOfItsTurn();
    void callWaitingInALoopOfItsOwnGetsTheBatchQueuedBehindIt_data();
    void callWaitingInALoopOfItsOwnGetsTheBatchQueuedBehindIt();
    void otherThreadsGetPlainPosts();
};

void TestPostBatched::callsOfOneTurnShareOneEventAndKeepTheirOrder()
{
    QObject first;
    QObject second;
    MetaCallCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    QString order;
    for (int i = 0; i < 100; ++i)
        postBatched(i % 2 ? &first : &second, [&order, i] { order += QString::number(i % 10); });
    QVERIFY(order.isEmpty());
    support::runOneTurn();
    QCoreApplication::instance()->removeEventFilter(&counter);
    QCOMPARE(order, QStringLiteral("0123456789").repeated(10));
    QCOMPARE(counter.count, 1);
}

void TestPostBatched::callsPostedWhileABatchRunsFollowOnTheSameTurn()
{
    QObject target;
    QStringList ran;
    postBatched(&target, [&] {
        ran.append(QStringLiteral("first"));
        postBatched(&target, [&] {
            ran.append(QStringLiteral("third"));
            postBatched(&target, [&] { ran.append(QStringLiteral("fourth")); });
        });
    });
    postBatched(&target, [&] { ran.append(QStringLiteral("second")); });
    support::runOneTurn();
    QCOMPARE(ran, (QStringList { "first", "second", "third", "fourth" }));
}

void TestPostBatched::endlessChainLeavesTheEventLoopItsTurns()
{
    QObject target;
    int calls = 0;
    bool stop = false;
    std::function<void()> again = [&] {
        ++calls;
        if (!stop)
            postBatched(&target, again);
    };
    postBatched(&target, again);
    support::runOneTurn();
    const int firstTurn = calls;
    QVERIFY(firstTurn > 1);
    // An event posted meanwhile gets its turn before the chain goes on.
    bool delivered = false;
    QMetaObject::invokeMethod(
        &target, [&] { delivered = true; }, Qt::QueuedConnection);
    support::runOneTurn();
    QVERIFY(delivered);
    QCOMPARE(calls, 2 * firstTurn);
    stop = true;
    support::runOneTurn();
}

void TestPostBatched::plainPostEndsTheBatchsRounds()
{
    // What the batch posts after a plain post runs after it, as it did when
    // every round had a turn of its own.
    QObject target;
    QStringList ran;
    postBatched(&target, [&] {
        postToThread(&target, [&] { ran.append(QStringLiteral("posted")); });
        postBatched(&target, [&] { ran.append(QStringLiteral("batched after it")); });
    });
    QTRY_COMPARE(ran, (QStringList { "posted", "batched after it" }));
}

void TestPostBatched::afterCallsRunAtTheEndOfTheirBatch()
{
    QObject target;
    QStringList ran;
    // Outside a batch: on the next turn, like any batched call.
    postAfterBatch(&target, [&] { ran.append(QStringLiteral("alone")); });
    QVERIFY(ran.isEmpty());
    support::runOneTurn();
    QCOMPARE(ran, QStringList { "alone" });

    ran.clear();
    postBatched(&target, [&] {
        ran.append(QStringLiteral("first"));
        postAfterBatch(&target, [&] { ran.append(QStringLiteral("after the batch")); });
        postAfterBatch(&target, [&] { ran.append(QStringLiteral("once")); });
        postBatched(&target, [&] { ran.append(QStringLiteral("third")); });
    });
    postBatched(&target, [&] { ran.append(QStringLiteral("second")); });
    support::runOneTurn();
    QCOMPARE(ran, (QStringList { "first", "second", "third", "after the batch", "once" }));
}

void TestPostBatched::deletionWaitsForTheBatchToEnd()
{
    // Released by a call, the object outlives the calls after it, and a loop
    // entered inside one of them; it goes when the batch ends.
    QObject target;
    QPointer<QObject> dying(new QObject);
    QStringList seen;
    postBatched(&target, [&] { deleteAfterBatch(dying.data()); });
    postBatched(&target, [&] {
        QEventLoop loop;
        postBatched(&target, [&] {
            seen.append(dying ? QStringLiteral("alive in the loop") : QStringLiteral("gone"));
            loop.quit();
        });
        loop.exec();
        seen.append(dying ? QStringLiteral("alive after") : QStringLiteral("gone"));
    });
    QTRY_VERIFY(!dying);
    QCOMPARE(seen, (QStringList { "alive in the loop", "alive after" }));

    // Outside a batch: deleteLater.
    QPointer<QObject> outside(new QObject);
    deleteAfterBatch(outside.data());
    QVERIFY(outside);
    support::runDeferredDeletes();
    QVERIFY(!outside);
}

void TestPostBatched::callForDestroyedTargetNeverRuns()
{
    auto gone = std::make_unique<QObject>();
    QObject staying;
    auto owned = std::make_shared<int>(0);
    QStringList ran;
    postBatched(gone.get(), [&ran, owned] { ran.append(QStringLiteral("gone")); });
    postBatched(&staying, [&ran] { ran.append(QStringLiteral("staying")); });
    gone.reset();
    support::runOneTurn();
    QCOMPARE(ran, QStringList { "staying" });
    QCOMPARE(owned.use_count(), 1); // the dropped call is not kept
}

void TestPostBatched::handlersBatchRunsAtTheEndOfItsTurn_data()
{
    QTest::addColumn<bool>("postBefore");
    QTest::addColumn<bool>("postAfter");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<int>("batchEvents");
    // No event: the turn that ran the handler runs the batch as it ends.
    QTest::newRow("batched") << false << false << QStringList { "batched", "next turn" } << 0;
    // Plain posts keep their places around the batch, which is then posted.
    QTest::newRow("batched, then posted")
        << false << true << QStringList { "batched", "posted after", "next turn" } << 1;
    QTest::newRow("posted, then batched")
        << true << false << QStringList { "posted before", "batched", "next turn" } << 1;
}

void TestPostBatched::handlersBatchRunsAtTheEndOfItsTurn()
{
    QFETCH(bool, postBefore);
    QFETCH(bool, postAfter);
    QFETCH(QStringList, order);
    QFETCH(int, batchEvents);
    QObject target;
    QStringList ran;
    const auto record
        = [&ran](const char *what) { return [&ran, what] { ran.append(QLatin1String(what)); }; };
    MetaCallCounter counter;
    QEventLoop loop;
    // As a device's readyRead is handled: by the event loop, holding the
    // batch for the turn's end.
    QTimer::singleShot(0, &target, [&] {
        const BatchAtTurnEnd atTurnEnd;
        QCoreApplication::instance()->installEventFilter(&counter);
        if (postBefore)
            postToThread(&target, record("posted before"));
        postBatched(&target, record("batched"));
        if (postAfter)
            postToThread(&target, record("posted after"));
        QTimer::singleShot(0, &target, [&] {
            ran.append(QStringLiteral("next turn"));
            loop.quit();
        });
    });
    loop.exec();
    QCoreApplication::instance()->removeEventFilter(&counter);
    QCOMPARE(ran, order);
    QCOMPARE(counter.count, batchEvents);
}

void TestPostBatched::callWaitingInALoopOfItsOwnGetsTheBatchQueuedBehindIt_data()
{
    QTest::addColumn<bool>("exec");
    QTest::newRow("event loop") << true; // as a script's synchronous send waits
    QTest::newRow("processEvents") << false; // as a script's wait() does
}

void TestPostBatched::callWaitingInALoopOfItsOwnGetsTheBatchQueuedBehindIt()
{
    // A posted call that waits in a loop of its own for a batched call, while
    // the batch's event is queued behind it: joining the batch posts nothing.
    QFETCH(bool, exec);
    QObject target;
    QEventLoop loop;
    bool ran = false;
    bool ranInTheWait = false;
    bool waited = false;
    postToThread(&target, [&] {
        postBatched(&target, [&] {
            ran = true;
            loop.quit();
        });
        // Ends a wait that would never end after so many turns: a timer
        // posts nothing that could wake the loop.
        int turnsLeft = 50;
        QTimer countdown;
        connect(&countdown, &QTimer::timeout, &loop, [&] {
            if (--turnsLeft == 0)
                loop.quit();
        });
        countdown.start(0);
        if (exec) {
            loop.exec();
        } else {
            while (!ran && turnsLeft > 0)
                QCoreApplication::processEvents();
        }
        ranInTheWait = ran;
        waited = true;
    });
    postBatched(&target, [] {});
    QTRY_VERIFY(waited);
    QVERIFY(ranInTheWait);
}

void TestPostBatched::otherThreadsGetPlainPosts()
{
    // Posted from a thread without an event loop: runs in the target's thread.
    QObject here;
    QThread *ranIn = nullptr;
    std::unique_ptr<QThread> poster(QThread::create(
        [&here, &ranIn] { postBatched(&here, [&ranIn] { ranIn = QThread::currentThread(); }); }));
    poster->start();
    poster->wait();
    QTRY_COMPARE(ranIn, QThread::currentThread());

    // A target living in another thread runs its call there.
    QThread worker;
    worker.start();
    QObject there;
    there.moveToThread(&worker);
    std::atomic<QThread *> thereRanIn { nullptr };
    postBatched(&there, [&thereRanIn] { thereRanIn = QThread::currentThread(); });
    QTRY_COMPARE(thereRanIn.load(), &worker);
    worker.quit();
    worker.wait();
}

QTEST_GUILESS_MAIN(TestPostBatched)
#include "tst_postbatched.moc"
