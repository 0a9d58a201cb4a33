/*
 * Checks a guard that holds a callable and runs it on destruction, when the call is moved,
 * replaced or throws.
 */
#include "util/deferredcall.h"

#include <QtTest>

#include <stdexcept>

class TestDeferredCall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsOnceWhenTheLastOwnerGoes();
    void assigningRunsThePendingCallFirst();
    void swallowsWhatTheCallThrows();
};

void TestDeferredCall::runsOnceWhenTheLastOwnerGoes()
{
    int runs = 0;
    {
        DeferredCall first([&runs] { ++runs; });
        // The move empties first, so of the three guards leaving this scope only second has a call
        // to run.
        DeferredCall second(std::move(first));
        QCOMPARE(runs, 0);
        DeferredCall empty;
    }
    QCOMPARE(runs, 1);
}

void TestDeferredCall::assigningRunsThePendingCallFirst()
{
    QStringList runs;
    {
        DeferredCall guard([&runs] { runs << "old"; });
        // The old call runs during the assignment; the new one waits for the end of the scope.
        guard = DeferredCall([&runs] { runs << "new"; });
        QCOMPARE(runs, QStringList { "old" });
    }
    QCOMPARE(runs, (QStringList { "old", "new" }));
}

void TestDeferredCall::swallowsWhatTheCallThrows()
{
    bool ran = false;
    {
        DeferredCall guard([&ran] {
            ran = true;
            // An exception leaving a destructor would end the program through std::terminate.
            throw std::runtime_error("failed");
        });
    }
    QVERIFY(ran);
}

QTEST_APPLESS_MAIN(TestDeferredCall)
#include "tst_deferredcall.moc"
