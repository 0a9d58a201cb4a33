#include "support/eventloop.h"
#include "util/postable.h"

#include <QCoreApplication>
#include <QThread>
#include <QtTest>

#include <atomic>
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
    void callPostedWhileABatchRunsWaitsForTheNextTurn();
    void afterCallsRunAtTheEndOfTheirBatch();
    void callForDestroyedTargetNeverRuns();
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

void TestPostBatched::callPostedWhileABatchRunsWaitsForTheNextTurn()
{
    QObject target;
    QStringList ran;
    postBatched(&target, [&] {
        ran.append(QStringLiteral("first"));
        postBatched(&target, [&] { ran.append(QStringLiteral("next turn")); });
    });
    postBatched(&target, [&] { ran.append(QStringLiteral("second")); });
    support::runOneTurn();
    QCOMPARE(ran, (QStringList { "first", "second" }));
    support::runOneTurn();
    QCOMPARE(ran, (QStringList { "first", "second", "next turn" }));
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
        postBatched(&target, [&] { ran.append(QStringLiteral("next turn")); });
    });
    postBatched(&target, [&] { ran.append(QStringLiteral("second")); });
    support::runOneTurn();
    QCOMPARE(ran, (QStringList { "first", "second", "after the batch" }));
    support::runOneTurn();
    QCOMPARE(ran, (QStringList { "first", "second", "after the batch", "next turn" }));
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
