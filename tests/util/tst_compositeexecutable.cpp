/*
 * Drives a composite that runs its steps one after another, and checks order, skipping, failure,
 * abort, repetition and the loss of a step. Starts and finishes arrive through the event loop, so
 * the tests advance it turn by turn and look at journals and signal spies in between. A
 * controllable step stays running until the test ends it, which lets a test hold the composite at
 * a chosen point. A run counts as over once the composite's context is null.
 */
#include "support/eventloop.h"
#include "support/testcategory.h"
#include "util/compositeexecutable.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// A step under the test's control: it records when it starts and ends its run
// only when told to.
class ControlledStep : public Executable
{
public:
    explicit ControlledStep(QStringList *journal, QString name)
        : m_journal(journal)
        , m_name(std::move(name))
    { }

    // The finish is posted, not delivered here, so a caller must run the event loop before the
    // composite moves on.
    void succeed()
    {
        resetError(false);
        postFinish();
    }

    // The code must not be -1: an error with that code counts as not set, and the step would then
    // end without a failure.
    void fail(int code)
    {
        setError(support::testError(code));
        postFinish();
    }

    // Null until doStart() has run, so it also tells whether the step got that far.
    ExecutionContext *startedWith = nullptr;
    int aborts = 0;
    bool lastForce = false;

protected:
    // Only records and returns. The step then stays running until succeed(), fail() or an abort
    // posts its finish.
    void doStart(ExecutionContext *context) override
    {
        startedWith = context;
        m_journal->append(m_name);
    }

    // Ends the run by itself, so a test needs no further call after an abort. The true given to
    // resetError() is what sets this end apart from the one in succeed().
    void doAbort(bool force) override
    {
        ++aborts;
        lastForce = force;
        resetError(true);
        postFinish();
    }

private:
    // Borrowed from the test, which declares the journal before the composite so that it outlives
    // the steps that write to it.
    QStringList *m_journal;
    QString m_name;
};

// Runs the event loop until the composite's run is over, with a bound.
bool runUntilIdle(const Executable &step, int maxTurns = 100)
{
    // The context is set from start() until the run is over, even before the step is running, so
    // it serves as the busy mark. The separate check at the end accepts a run that finishes on the
    // very last turn and turns a stuck one into false instead of a hang.
    for (int i = 0; i < maxTurns && step.context(); ++i)
        support::runOneTurn();
    return !step.context();
}

// Appends one owned step per name; each writes its name to the journal when it starts.
QList<ControlledStep *> addSteps(
    CompositeExecutable &composite, QStringList *journal, const QStringList &names)
{
    QList<ControlledStep *> steps;
    for (const QString &name : names) {
        steps.append(new ControlledStep(journal, name));
        // The composite takes ownership; the returned pointers are for control only and must not
        // be used once a step is removed or the composite is gone.
        composite.addOwnedExecutable(steps.last());
    }
    return steps;
}

} // namespace

class TestCompositeExecutable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyCompositeSucceedsOnTheNextTurn();
    void stepsRunInOrderWithTheSharedContext();
    void disabledStepsAreSkippedOneTurnEach();
    void startIndexSkipsLeadingStepsForOneRun_data();
    void startIndexSkipsLeadingStepsForOneRun();
    void firstFailureStopsTheComposite();
    void abortWaitsForTheRunningStep();
    void abortBeforeStepStartedFinishesAtOnce();
    void stepAbortedFromOutsideAbortsComposite();
    void requeueRepeatsTheWholeList();
    void removeAndOwnership();
    void destroyedStepLeavesTheList();
    void runningStepLeavingEndsTheRun_data();
    void runningStepLeavingEndsTheRun();
};

void TestCompositeExecutable::emptyCompositeSucceedsOnTheNextTurn()
{
    CompositeExecutable composite;
    QSignalSpy done(composite.signals(), &ExecutableSignals::done);
    QSignalSpy success(composite.signals(), &ExecutableSignals::doneSuccessfully);
    composite.start();
    // The first turn runs the composite's posted start, which finds no step; the finish takes a
    // second turn. Neither start() nor the first turn may report done.
    support::runOneTurn();
    QCOMPARE(done.count(), 0);
    support::runOneTurn();
    QCOMPARE(done.count(), 1);
    QCOMPARE(success.count(), 1);
}

void TestCompositeExecutable::stepsRunInOrderWithTheSharedContext()
{
    QStringList journal;
    CompositeExecutable composite;
    auto *a = new ControlledStep(&journal, QStringLiteral("a"));
    auto *b = new ControlledStep(&journal, QStringLiteral("b"));
    composite.addOwnedExecutable(b);
    // Index 0 puts a before b although b was added first, so the journal shows that list order
    // decides, not the order of the add calls.
    composite.addOwnedExecutable(a, 0);
    QSignalSpy success(composite.signals(), &ExecutableSignals::doneSuccessfully);

    composite.start();
    // One turn for the composite's start, which starts a, and one for a's own posted start.
    support::runTurns(2);
    QCOMPARE(journal, QStringList({ QStringLiteral("a") }));
    a->succeed();
    // The three turns cover a's posted finish, the composite's move to b and b's own posted start.
    support::runTurns(3);
    QCOMPARE(journal, QStringList({ QStringLiteral("a"), QStringLiteral("b") }));
    // Without this check, null contexts would compare equal below and hide that none was passed
    // on. The composite's context is read while b still runs, because it is cleared when the run
    // ends.
    QVERIFY(a->startedWith != nullptr);
    QCOMPARE(a->startedWith, b->startedWith);
    QCOMPARE(a->startedWith, composite.context());
    b->succeed();
    QVERIFY(runUntilIdle(composite));
    QCOMPARE(success.count(), 1);
}

void TestCompositeExecutable::disabledStepsAreSkippedOneTurnEach()
{
    CompositeExecutable composite;
    int started = 0;
    for (int i = 0; i < 3; ++i) {
        // Would count itself and succeed at once if it were ever run, so a nonzero count exposes a
        // disabled step that was started.
        auto *step = new Executable([&started](const Executable::DoneCallback &done, Executable *) {
            ++started;
            done(true);
        });
        step->setEnabled(false);
        composite.addOwnedExecutable(step);
    }
    QSignalSpy success(composite.signals(), &ExecutableSignals::doneSuccessfully);
    composite.start();
    // Its own start, three skips, the finish.
    support::runTurns(4);
    // Skipping all three steps within one turn would already have finished the run by now.
    QCOMPARE(success.count(), 0);
    support::runOneTurn();
    QCOMPARE(success.count(), 1);
    QCOMPARE(started, 0);
}

void TestCompositeExecutable::startIndexSkipsLeadingStepsForOneRun_data()
{
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<QList<int>>("ran");
    QTest::newRow("none skipped") << 0 << QList<int>({ 1, 2, 3, 4, 5 });
    // The index counts from 0, so 2 leaves out steps 1 and 2. An index past the end, as in the
    // next row, leaves nothing to run, and the run still succeeds.
    QTest::newRow("two skipped") << 2 << QList<int>({ 3, 4, 5 });
    QTest::newRow("beyond the list") << 9 << QList<int>();
}

void TestCompositeExecutable::startIndexSkipsLeadingStepsForOneRun()
{
    QFETCH(int, startIndex);
    QFETCH(QList<int>, ran);
    CompositeExecutable composite;
    QList<int> journal;
    for (int i = 1; i <= 5; ++i) {
        // The number is captured by value because the callable runs after the loop has ended; the
        // journal is shared by reference.
        composite.addStep([&journal, i](const Executable::DoneCallback &done, Executable *) {
            journal.append(i);
            done(true);
        });
    }
    QSignalSpy success(composite.signals(), &ExecutableSignals::doneSuccessfully);
    composite.setStartIndex(startIndex);
    composite.start();
    QVERIFY(runUntilIdle(composite));
    QCOMPARE(journal, ran);
    QCOMPARE(success.count(), 1);

    // The index was used up: the next run starts at the first step.
    journal.clear();
    composite.start();
    QVERIFY(runUntilIdle(composite));
    QCOMPARE(journal, QList<int>({ 1, 2, 3, 4, 5 }));
}

void TestCompositeExecutable::firstFailureStopsTheComposite()
{
    QStringList journal;
    CompositeExecutable composite;
    const auto steps = addSteps(
        composite, &journal, { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3") });
    ControlledStep *first = steps[0], *second = steps[1], *third = steps[2];
    QSignalSpy errors(composite.signals(), &ExecutableSignals::errorOccurred);
    QSignalSpy done(composite.signals(), &ExecutableSignals::done);
    QSignalSpy success(composite.signals(), &ExecutableSignals::doneSuccessfully);

    composite.start();
    support::runTurns(2);
    first->succeed();
    support::runTurns(3);
    // The step's error must become the composite's own: it is signalled once with code 42 and
    // stays readable through error(). The run still reports done, but not success, and the third
    // step is never started.
    second->fail(42);
    QVERIFY(runUntilIdle(composite));

    QCOMPARE(journal, QStringList({ QStringLiteral("1"), QStringLiteral("2") }));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().value<error::Error>().code(), 42);
    QCOMPARE(composite.error().code(), 42);
    QCOMPARE(done.count(), 1);
    QCOMPARE(success.count(), 0);
    QVERIFY(!third->isRunning());
}

void TestCompositeExecutable::abortWaitsForTheRunningStep()
{
    QStringList journal;
    CompositeExecutable composite;
    ControlledStep *step = addSteps(composite, &journal, { QStringLiteral("step") }).first();
    QSignalSpy done(composite.signals(), &ExecutableSignals::done);
    composite.start();
    support::runTurns(2);
    QVERIFY(step->isRunning());

    // The abort is handed to the running step within this call, with the force flag unchanged, so
    // the step's counter can be read without running a turn.
    composite.abort(false);
    QCOMPARE(step->aborts, 1);
    QCOMPARE(step->lastForce, false);
    QCOMPARE(done.count(), 0); // the step's own done ends the composite
    QVERIFY(runUntilIdle(composite));
    QCOMPARE(done.count(), 1);
    QVERIFY(composite.isAborted());
    QVERIFY(!composite.isSuccessful());
}

void TestCompositeExecutable::abortBeforeStepStartedFinishesAtOnce()
{
    QStringList journal;
    CompositeExecutable composite;
    ControlledStep *step = addSteps(composite, &journal, { QStringLiteral("step") }).first();
    QSignalSpy stepStarted(step->signals(), &ExecutableSignals::started);
    QSignalSpy stepDone(step->signals(), &ExecutableSignals::done);
    QSignalSpy done(composite.signals(), &ExecutableSignals::done);

    composite.start();
    support::runOneTurn(); // the composite started the step; its start is still posted
    // A context without isRunning() marks the gap between start() and the step's posted start,
    // which is the state this test needs.
    QVERIFY(step->context() != nullptr);
    QVERIFY(!step->isRunning());
    // The step has not begun, so it will send no done of its own; the composite has to finish
    // without waiting for it.
    composite.abort(true);
    QVERIFY(runUntilIdle(composite));
    // Gives a start that is still posted the chance to fire. Without these turns the zero counts
    // below would prove little.
    support::runTurns(2);
    QCOMPARE(done.count(), 1);
    QCOMPARE(stepStarted.count(), 0);
    QCOMPARE(stepDone.count(), 0);
    QVERIFY(journal.isEmpty());
}

void TestCompositeExecutable::stepAbortedFromOutsideAbortsComposite()
{
    QStringList journal;
    CompositeExecutable composite;
    ControlledStep *step
        = addSteps(composite, &journal, { QStringLiteral("step"), QStringLiteral("after") })
              .first();
    QSignalSpy success(composite.signals(), &ExecutableSignals::doneSuccessfully);
    composite.start();
    support::runTurns(2);

    // Only the step is told to abort. The composite learns of it from the step's end and must take
    // over the aborted state instead of going on to the second step.
    step->abort(false);
    QVERIFY(runUntilIdle(composite));
    QVERIFY(composite.isAborted());
    QCOMPARE(success.count(), 0);
    QCOMPARE(journal, QStringList({ QStringLiteral("step") }));
}

void TestCompositeExecutable::requeueRepeatsTheWholeList()
{
    QStringList journal;
    CompositeExecutable composite;
    const auto steps = addSteps(composite, &journal, { QStringLiteral("a"), QStringLiteral("b") });
    ControlledStep *a = steps[0], *b = steps[1];
    composite.requeue(); // idle: nothing to repeat
    composite.start();
    for (int round = 0; round < 2; ++round) {
        for (ControlledStep *step : { a, b }) {
            // The number of turns before a step runs differs between the first start, a hand-over
            // and a repeat, so the loop waits for the state, with five turns as its limit.
            for (int i = 0; i < 5 && !step->isRunning(); ++i)
                support::runOneTurn();
            QVERIFY(step->isRunning());
            // Asked for in the first round only. One request gives one repeat, so the journal
            // reads "ab" twice; a request in the second round would call for a third pass.
            if (round == 0 && step == b)
                composite.requeue(); // while the last step runs
            step->succeed();
        }
    }
    QVERIFY(runUntilIdle(composite));
    QCOMPARE(journal.join(QString()), QStringLiteral("abab"));
    QVERIFY(composite.isSuccessful());
}

void TestCompositeExecutable::removeAndOwnership()
{
    QStringList journal;
    CompositeExecutable composite;
    auto *owned = new ControlledStep(&journal, QStringLiteral("owned"));
    ControlledStep borrowed(&journal, QStringLiteral("borrowed"));
    ControlledStep stranger(&journal, QStringLiteral("stranger"));
    // A QPointer turns null when its object is destroyed, so the deletion of the owned step can be
    // seen without touching the freed step.
    QPointer<ExecutableSignals> ownedSignals(owned->signals());
    composite.addOwnedExecutable(owned);
    composite.addExecutable(&borrowed);

    // Removing a step that is not in the list must leave both others in place.
    composite.remove(&stranger);
    QCOMPARE(composite.steps().size(), 2);
    composite.remove(owned);
    QVERIFY(ownedSignals.isNull());
    composite.remove(&borrowed);
    QVERIFY(composite.steps().isEmpty());
    QVERIFY(borrowed.signals() != nullptr); // still usable
    QVERIFY(journal.isEmpty());
}

void TestCompositeExecutable::destroyedStepLeavesTheList()
{
    QStringList journal;
    CompositeExecutable composite;
    auto gone = std::make_unique<ControlledStep>(&journal, QStringLiteral("gone"));
    // Declared after the composite and therefore destroyed before it, while still listed, so it
    // leaves the list in the same way as the step reset below.
    ControlledStep stays(&journal, QStringLiteral("stays"));
    composite.addExecutable(gone.get());
    composite.addExecutable(&stays);
    // Nobody calls remove() here. The composite has to notice the destruction itself, or its list
    // would keep a dangling pointer for the next start to use.
    gone.reset();
    QCOMPARE(composite.steps(), QList<Executable *>({ &stays }));

    composite.start();
    support::runTurns(2);
    QCOMPARE(journal, QStringList({ QStringLiteral("stays") }));
    stays.succeed();
    QVERIFY(runUntilIdle(composite));
    QVERIFY(composite.isSuccessful());
}

void TestCompositeExecutable::runningStepLeavingEndsTheRun_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("removed") << false;
    QTest::newRow("destroyed") << true;
}

void TestCompositeExecutable::runningStepLeavingEndsTheRun()
{
    // Its done could never reach the composite; waiting would hang the job.
    QFETCH(bool, destroy);
    QStringList journal;
    CompositeExecutable composite;
    auto *step = new ControlledStep(&journal, QStringLiteral("step"));
    // Ownership follows the way the step leaves: the test may delete it only if the composite
    // borrows it, while remove() deletes an owned one. Either way the pointer is dead afterwards.
    if (destroy)
        composite.addExecutable(step); // its owner may delete it
    else
        composite.addOwnedExecutable(step);
    // Would succeed at once if reached. Its absence from the journal shows that losing the running
    // step ends the run rather than moving it on.
    composite.addStep([&journal](const Executable::DoneCallback &done, Executable *) {
        journal << QStringLiteral("next");
        done(true);
    });
    QSignalSpy done(composite.signals(), &ExecutableSignals::done);
    composite.start();
    support::runTurns(2);
    QVERIFY(step->isRunning());

    if (destroy)
        delete step;
    else
        composite.remove(step);
    QVERIFY(runUntilIdle(composite));
    QCOMPARE(done.count(), 1);
    // The loss counts as a failure, so the caller sees an error and not a quiet end.
    QVERIFY(composite.error().isSet());
    QCOMPARE(journal, QStringList({ QStringLiteral("step") }));
}

// Posted starts and finishes need an application object with an event loop, but no GUI.
QTEST_GUILESS_MAIN(TestCompositeExecutable)
#include "tst_compositeexecutable.moc"
