/*
 * Drives Executable steps through start, abort, finish and destruction and checks which signals
 * come out on which turn of the event loop. The start and the finish of a run are both posted, so
 * a test calls the step, runs a counted number of turns and then looks: an ordinary run takes one
 * turn to start and one more to finish. Recorder turns the signals into an ordered list of words,
 * while ManualStep and support::HeldCallback keep a run open until the test ends it. Each test
 * builds its own step, so no state passes from one to the next.
 */
#include "support/eventloop.h"
#include "support/heldcallback.h"
#include "support/testcategory.h"
#include "util/executable.h"
#include "util/executioncontext.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// Writes every signal of a step, in order, as one word each.
class Recorder
{
public:
    // The lambdas capture this and are connected without a context object, so the connections do
    // not end with the recorder. The step must emit nothing once its recorder is gone.
    explicit Recorder(const Executable &step)
    {
        ExecutableSignals *s = step.signals();
        QObject::connect(
            s, &ExecutableSignals::started, [this] { log << QStringLiteral("started"); });
        QObject::connect(s, &ExecutableSignals::done, [this] { log << QStringLiteral("done"); });
        QObject::connect(
            s, &ExecutableSignals::doneSuccessfully, [this] { log << QStringLiteral("success"); });
        // The code goes into the word, so a log can tell which error was announced, as in "error
        // 7".
        QObject::connect(s, &ExecutableSignals::errorOccurred,
            [this](const error::Error &e) { log << QStringLiteral("error %1").arg(e.code()); });
    }

    QStringList log;
};

// A step that ends its run the way controller executors do: it stores its
// result and posts the finish itself.
class ManualStep : public Executable
{
public:
    // The result is stored before the finish is posted, so it is in place when the later turn
    // reports the run. setError can emit errorOccurred at once, inside this call, while done waits
    // for that turn.
    void end(const error::Error &result)
    {
        if (result.isSet())
            setError(result);
        else
            resetError(false);
        postFinish();
    }

    int aborts = 0;
    bool lastForce = false;

protected:
    // Only takes note of the request and posts no finish, so an aborted ManualStep stays running
    // until the test calls end().
    void doAbort(bool force) override
    {
        ++aborts;
        lastForce = force;
    }
};

} // namespace

class TestExecutable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void finishInsideDoStartReportsOnLaterTurns();
    void failingRunIsDoneWithoutSuccess();
    void abortBeforePostedStartEmitsNothing();
    void abortWhileRunningFailsTheRun();
    void secondAbortIsIgnored();
    void startIsIgnoredWhileHoldingAContext();
    void startOnDisabledStepDeletesFreshContext();
    void sharedContextIsJoinedNotTakenOver();
    void contextFactoryFailureLeavesStepIdle();
    void onlyFirstDoneCallbackCounts();
    void errorOccurredOnceWithFirstError();
    void subclassEndsRunThroughPostFinish();
    void runTokenLastsOneRun();
    void enabledChangedOnlyOnChange();
    void destroyingRunningStepEmitsNothing();
};

void TestExecutable::finishInsideDoStartReportsOnLaterTurns()
{
    // The work reports its result before it returns. The step must still not finish inside
    // doStart: started and done have to arrive on separate turns.
    Executable step([](const Executable::DoneCallback &done, Executable *) { done(true); });
    Recorder recorder(step);
    QVERIFY(step.isSuccessful()); // before any run

    step.start();
    QCOMPARE(recorder.log, QStringList());
    QVERIFY(!step.isRunning());
    // start() takes its context at once, although the run begins only on the next turn. A pending
    // step is therefore recognised by its context, not by isRunning().
    QVERIFY(step.context() != nullptr);

    support::runOneTurn();
    QCOMPARE(recorder.log, QStringList({ QStringLiteral("started") }));
    QVERIFY(step.isRunning());

    support::runOneTurn();
    QCOMPARE(recorder.log,
        QStringList(
            { QStringLiteral("started"), QStringLiteral("done"), QStringLiteral("success") }));
    QVERIFY(!step.isRunning());
    // The context is let go with the end of the run. A step that kept it would ignore the next
    // start, as startIsIgnoredWhileHoldingAContext shows.
    QCOMPARE(step.context(), nullptr);
    QVERIFY(step.isSuccessful());
}

void TestExecutable::failingRunIsDoneWithoutSuccess()
{
    Executable step([](const Executable::DoneCallback &done, Executable *) { done(false); });
    Recorder recorder(step);
    step.start();
    support::runTurns(2);
    // A failure without a reason of its own carries the generic error, quietly.
    QCOMPARE(recorder.log, QStringList({ QStringLiteral("started"), QStringLiteral("done") }));
    // The code is 0 and yet the run has failed, so a code of 0 must not be read as success. Ask
    // isSuccessful() or isSet() instead.
    QCOMPARE(step.error().categoryId(), error::genericError().categoryId());
    QCOMPARE(step.error().code(), 0);
    QVERIFY(!step.isSuccessful());
}

void TestExecutable::abortBeforePostedStartEmitsNothing()
{
    int works = 0;
    Executable step([&works](const Executable::DoneCallback &done, Executable *) {
        ++works;
        done(true);
    });
    Recorder recorder(step);
    step.start();
    // The posted start has not been delivered yet. Abort has to cancel it and release the context,
    // so neither the work nor a signal follows.
    step.abort(false);
    QVERIFY(step.isAborted());
    QCOMPARE(step.context(), nullptr);
    // One turn more than a whole run needs, so a start or finish that slipped through would show
    // up in the log.
    support::runTurns(3);
    QCOMPARE(recorder.log, QStringList());
    QCOMPARE(works, 0);

    // The next start clears the flag and runs normally.
    step.start();
    QVERIFY(!step.isAborted());
    support::runTurns(2);
    QCOMPARE(works, 1);
    QVERIFY(recorder.log.contains(QStringLiteral("success")));
}

void TestExecutable::abortWhileRunningFailsTheRun()
{
    support::HeldCallback held;
    Executable step(held.work());
    Recorder recorder(step);
    step.start();
    support::runOneTurn();
    QVERIFY(step.isRunning());

    // The held work never calls done here. The plain Executable ends the run on abort by itself,
    // one turn later, with the generic error and without errorOccurred.
    step.abort(true);
    QVERIFY(step.isAborted());
    QVERIFY(!step.canContinue());
    support::runOneTurn();
    QCOMPARE(recorder.log, QStringList({ QStringLiteral("started"), QStringLiteral("done") }));
    QCOMPARE(step.error().code(), 0);
    QVERIFY(!step.isSuccessful());
}

void TestExecutable::secondAbortIsIgnored()
{
    ManualStep step;
    step.start();
    support::runOneTurn();
    step.abort(true);
    step.abort(false);
    // One call with force still true shows that the second abort was dropped before doAbort, even
    // though it asked for a different force.
    QCOMPARE(step.aborts, 1);
    QCOMPARE(step.lastForce, true);
    // A step without work function or result keeps running until it ends itself.
    QVERIFY(step.isRunning());
    step.end(error::Error());
    support::runOneTurn();
    QVERIFY(!step.isRunning());
}

void TestExecutable::startIsIgnoredWhileHoldingAContext()
{
    support::HeldCallback held;
    Executable step(held.work());
    QSignalSpy started(step.signals(), &ExecutableSignals::started);

    auto *first = new ExecutionContext;
    auto *second = new ExecutionContext;
    // A QPointer turns null when its object is deleted, which proves that the refused context was
    // destroyed and not leaked.
    QPointer<ExecutionContext> secondWatch(second);
    step.start(first);
    step.start(second); // pending: ignored, and nobody else owned it
    QVERIFY(secondWatch.isNull());
    QCOMPARE(step.context(), first);

    support::runOneTurn();
    QCOMPARE(started.count(), 1);
    // The signal carries the context of the run as its first argument, so a listener can tell
    // which of the two was used.
    QCOMPARE(started.first().first().value<ExecutionContext *>(), first);

    // The work is still held, so the run cannot have ended. A start taken here would emit started
    // a second time within the two turns.
    step.start(); // running: ignored too
    support::runTurns(2);
    QCOMPARE(started.count(), 1);
    QCOMPARE(step.context(), first);
}

void TestExecutable::startOnDisabledStepDeletesFreshContext()
{
    Executable step([](const Executable::DoneCallback &done, Executable *) { done(true); });
    step.setEnabled(false);
    Recorder recorder(step);
    auto *context = new ExecutionContext;
    QPointer<ExecutionContext> watch(context);
    step.start(context);
    // The context is deleted inside start(), before any turn has run, because the disabled step
    // refuses it and nobody else owns it.
    QVERIFY(watch.isNull());
    QCOMPARE(step.context(), nullptr);
    support::runTurns(3);
    QCOMPARE(recorder.log, QStringList());
}

void TestExecutable::sharedContextIsJoinedNotTakenOver()
{
    auto owner = QSharedPointer<ExecutionContext>::create();
    QPointer<ExecutionContext> watch(owner.data());
    Executable step([](const Executable::DoneCallback &done, Executable *) { done(true); });
    // The step gets a bare pointer to an object that already has an owner. It has to join the
    // existing reference count; a second, separate count would delete the context at the end of
    // the run while the owner still holds it.
    step.start(owner.data());
    support::runTurns(2);
    QVERIFY(!step.isRunning());
    QVERIFY(watch); // the step let go of its share; the owner's is still there

    // A context nobody else owns goes with the step's release at the end of the run.
    auto *fresh = new ExecutionContext;
    QPointer<ExecutionContext> freshWatch(fresh);
    step.start(fresh);
    support::runTurns(2);
    QVERIFY(freshWatch.isNull());
}

void TestExecutable::contextFactoryFailureLeavesStepIdle()
{
    Executable step([](const Executable::DoneCallback &done, Executable *) { done(true); });
    step.contextFactory().registerCreator<ExecutionContext>(
        []() -> ExecutionContext * { throw std::runtime_error("no context here"); });
    // The exception reaches the caller of start(). The step must hold no context afterwards, or it
    // would look pending and ignore later starts.
    QVERIFY_EXCEPTION_THROWN(step.start(), std::runtime_error);
    QCOMPARE(step.context(), nullptr);
    QVERIFY(step.isSuccessful());
}

void TestExecutable::onlyFirstDoneCallbackCounts()
{
    support::HeldCallback held;
    Executable step(held.work());
    Recorder recorder(step);
    step.start();
    support::runOneTurn();
    held.done(false);
    // If this call counted, it would turn the failure into a success or post a second finish. The
    // two turns that follow give such a finish time to appear in the log.
    held.done(true);
    support::runTurns(2);
    QCOMPARE(recorder.log, QStringList({ QStringLiteral("started"), QStringLiteral("done") }));
    QVERIFY(step.error().isSet());
}

void TestExecutable::errorOccurredOnceWithFirstError()
{
    ManualStep step;
    QSignalSpy spy(step.signals(), &ExecutableSignals::errorOccurred);
    step.setError(support::testError(1));
    step.setError(support::testError(2));
    // Only the step from no error to an error is announced. Error 1 is emitted; error 2 replaces
    // the stored value silently, so listeners have seen code 1 while error() returns code 2.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().value<error::Error>().code(), 1);
    QCOMPARE(step.error().code(), 2);

    step.resetError(false); // clears quietly; the next error is announced again
    step.setError(support::testError(3));
    QCOMPARE(spy.count(), 2);
}

void TestExecutable::subclassEndsRunThroughPostFinish()
{
    ManualStep step;
    Recorder recorder(step);
    step.start();
    support::runOneTurn();
    step.end(support::testError(7));
    // The error is logged before another turn has run, so it is emitted inside end(). The posted
    // done comes after it.
    QCOMPARE(recorder.log, QStringList({ QStringLiteral("started"), QStringLiteral("error 7") }));
    support::runOneTurn();
    QCOMPARE(recorder.log.last(), QStringLiteral("done"));
    QCOMPARE(step.error().message(), QStringLiteral("test error 7"));

    // The next run starts with a clean error.
    step.start();
    support::runOneTurn();
    step.end(error::Error());
    support::runOneTurn();
    QCOMPARE(recorder.log.last(), QStringLiteral("success"));
}

void TestExecutable::runTokenLastsOneRun()
{
    support::HeldCallback held;
    Executable step(held.work());
    step.start();
    support::runOneTurn();
    // The token is a QObject that lives as long as one run. Properties set on it serve as marks
    // that must vanish with the run.
    QPointer<QObject> token(step.runToken());
    token->setProperty("restored", true);
    held.done(true);
    // The mark is there before the finish has been delivered, so done() sets it at once on the
    // token of the current run.
    QVERIFY(token->property("completion_mark").toBool());
    support::runOneTurn();
    QVERIFY(token.isNull());
    // runToken() still returns an object after the run, but a new one: neither the test's property
    // nor the completion mark has carried over.
    QVERIFY(!step.runToken()->property("restored").isValid());
    QVERIFY(!step.runToken()->property("completion_mark").isValid());
}

void TestExecutable::enabledChangedOnlyOnChange()
{
    Executable step;
    QSignalSpy spy(step.signals(), &ExecutableSignals::enabledChanged);
    step.setEnabled(true);
    step.setEnabled(false);
    step.setEnabled(false);
    // A new step is already enabled, so of the three calls only the change from true to false
    // emits.
    QCOMPARE(spy.count(), 1);
    QVERIFY(!step.isEnabled());
}

void TestExecutable::destroyingRunningStepEmitsNothing()
{
    auto step = std::make_unique<Executable>(
        [](const Executable::DoneCallback &done, Executable *) { done(true); });
    int dones = 0;
    QObject::connect(step->signals(), &ExecutableSignals::done, [&dones] { ++dones; });
    step->start();
    support::runOneTurn(); // running, finish posted
    // The finish is still in the queue when the step is destroyed. It must not be delivered
    // afterwards, so the count stays at 0.
    step.reset();
    support::runTurns(2);
    QCOMPARE(dones, 0);
}

QTEST_GUILESS_MAIN(TestExecutable)
#include "tst_executable.moc"
