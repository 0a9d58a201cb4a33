/*
 * Tests that a controller session turns its background task list into repeating runs, and that the
 * runs end on failure, list change and session end. A test puts attribute sets into a Controller,
 * then startSession opens a session whose step factory calls Macros, which counts the runs and
 * tracks the steps made. The tasks are first built from the event loop, not in the session's
 * constructor, so tests wait with QTRY macros before they look. The factory keeps only the address
 * of Macros, so that object has to exist while the loop runs steps.
 */
#include "controller/backgroundtasks.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "support/messagelog.h"

#include <QHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace controller;

namespace {

// The frequency counts runs per second, and zero or less means that the set never runs. An empty
// uuid is allowed here, because one test needs such a set.
BackgroundTaskAttributes task(const QString &uuid, int frequency, bool enabled = true)
{
    BackgroundTaskAttributes attributes;
    attributes.uuid.setValue(uuid);
    attributes.frequency.setValue(frequency);
    attributes.enabled.setValue(enabled);
    return attributes;
}

// Macros as steps that end at once: "fail…" ones fail, "hold…" ones never
// end, "missing" does not exist.
struct Macros
{
    QHash<QString, int> runs;
    // A QPointer turns null when the step's signals object is destroyed, so a test can see a
    // deletion without owning the step. Entries stay in order of creation, which makes at(0) the
    // first step made.
    QList<QPointer<ExecutableSignals>> made;

    Executable *make(const QString &uuid)
    {
        if (uuid == QLatin1String("missing"))
            return nullptr;
        auto *step
            = new Executable([this, uuid](const Executable::DoneCallback &done, Executable *) {
                  // Counted before done is called, so a run that ends at once is already in the
                  // tally when its task decides about the next one.
                  ++runs[uuid];
                  // A held step returns without calling done, so its task stays inside this run
                  // and the count stays at 1 until something aborts it.
                  if (!uuid.startsWith(QLatin1String("hold")))
                      done(!uuid.startsWith(QLatin1String("fail")));
              });
        made.append(step->signals());
        return step;
    }
};

// A session whose background tasks make their steps from the macros.
ControllerSession *startSession(Controller *controller, Macros *macros)
{
    auto *session = new ControllerSession(controller);
    BackgroundTasks *tasks = session->backgroundTasks();
    // This has to happen before control returns to the event loop, where the first build of the
    // tasks takes place. A build without a creator makes no tasks and only logs a message.
    tasks->executableFactory().registerCreator<Executable, QString>(
        [macros](const QString &uuid) { return macros->make(uuid); });
    tasks->contextFactory().registerType<ExecutionContext, ExecutionContext>();
    return session;
}

} // namespace

class TestBackgroundTasks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nextRunDelay_data();
    void nextRunDelay();
    void onlyRunnableSetsBecomeTasks();
    void listChangeRebuildsTheTasks();
    void repeatsUntilARunFails();
    void sessionEndAbortsAndDeletesTheSteps();
    void missingCreatorIsReportedNotThrown();
};

void TestBackgroundTasks::nextRunDelay_data()
{
    QTest::addColumn<int>("frequency");
    QTest::addColumn<qint64>("runMs");
    QTest::addColumn<qint64>("delay"); // -1: no next run

    // A frequency of 5 gives a period of 1000 / 5 = 200 ms. The run took 50 ms of it, so 150 ms
    // remain.
    QTest::newRow("5 per second, a run of 50 ms") << 5 << qint64(50) << qint64(150);
    // The period of 1000 ms is over after 1200 ms, and the delay stops at 0 instead of becoming
    // -200.
    QTest::newRow("run longer than the period") << 1 << qint64(1200) << qint64(0);
    QTest::newRow("period below a millisecond") << 1500 << qint64(0) << qint64(0);
    // 1000 / 3 is cut to whole milliseconds, and for the same reason a frequency of 1500 gives a
    // period of 0.
    QTest::newRow("3 per second") << 3 << qint64(0) << qint64(333);
    QTest::newRow("frequency 0") << 0 << qint64(0) << qint64(-1);
    QTest::newRow("negative frequency") << -2 << qint64(0) << qint64(-1);
}

void TestBackgroundTasks::nextRunDelay()
{
    QFETCH(int, frequency);
    QFETCH(qint64, runMs);
    QFETCH(qint64, delay);
    // The result is an empty optional when there is no next run. Reading that as -1 keeps it apart
    // from 0, which means run again at once.
    QCOMPARE(BackgroundTask::nextRunDelayMs(frequency, runMs).value_or(-1), delay);
}

void TestBackgroundTasks::onlyRunnableSetsBecomeTasks()
{
    Controller controller;
    // Only the first set can run. The others each miss one condition: one is disabled, one has
    // frequency 0, one has no uuid, and for the last the creator returns null.
    controller.setBackgroundTasks({ task(QStringLiteral("hold-a"), 2),
        task(QStringLiteral("hold-b"), 2, false), task(QStringLiteral("hold-c"), 0),
        task(QString(), 2), task(QStringLiteral("missing"), 2) });
    Macros macros;
    ControllerSession *session = startSession(&controller, &macros);
    BackgroundTasks *tasks = session->backgroundTasks();
    QCOMPARE(tasks->tasks().size(), 0); // the first build waits for the registrations

    QTRY_COMPARE(macros.runs.value(QStringLiteral("hold-a")), 1);
    QCOMPARE(tasks->tasks().size(), 1);
    QCOMPARE(tasks->tasks().at(0)->uuid.value(), QStringLiteral("hold-a"));
    // A uuid enters the tally only when its step runs, so a single key shows that none of the
    // other sets ran even once.
    QCOMPARE(macros.runs.size(), 1);
}

void TestBackgroundTasks::listChangeRebuildsTheTasks()
{
    Controller controller;
    controller.setBackgroundTasks({ task(QStringLiteral("hold-a"), 2) });
    Macros macros;
    BackgroundTasks *tasks = startSession(&controller, &macros)->backgroundTasks();
    QTRY_COMPARE(tasks->tasks().size(), 1);
    const QPointer<BackgroundTask> first = tasks->tasks().at(0);

    // The new list holds other objects with the same values, so the comparison goes by content and
    // the running task survives.
    controller.setBackgroundTasks({ task(QStringLiteral("hold-a"), 2) });
    QCOMPARE(tasks->tasks().value(0), first.data()); // equal list: kept running

    // The rebuild happens inside this call and covers the whole list: the old hold-a task is gone
    // on return, although an equal set is in the new list too.
    controller.setBackgroundTasks(
        { task(QStringLiteral("hold-a"), 2), task(QStringLiteral("hold-b"), 4) });
    QVERIFY(first.isNull());
    QVERIFY(macros.made.at(0).isNull()); // its step went with it
    QCOMPARE(tasks->tasks().size(), 2);
    QTRY_COMPARE(macros.runs.value(QStringLiteral("hold-b")), 1);
}

void TestBackgroundTasks::repeatsUntilARunFails()
{
    Controller controller;
    // 1500 per second: a period of 0 ms, so each run follows on the next turn.
    controller.setBackgroundTasks(
        { task(QStringLiteral("ok"), 1500), task(QStringLiteral("fail"), 1500) });
    Macros macros;
    startSession(&controller, &macros);
    // Twenty runs of one task give the other plenty of turns to repeat, so its count of 1 shows
    // that the failed run was its last.
    QTRY_VERIFY(macros.runs.value(QStringLiteral("ok")) >= 20);
    QCOMPARE(macros.runs.value(QStringLiteral("fail")), 1);
}

void TestBackgroundTasks::sessionEndAbortsAndDeletesTheSteps()
{
    Controller controller;
    controller.setBackgroundTasks({ task(QStringLiteral("hold-a"), 5) });
    Macros macros;
    ControllerSession *session = startSession(&controller, &macros);
    QTRY_COMPARE(macros.runs.value(QStringLiteral("hold-a")), 1);
    QSignalSpy deleted(macros.made.at(0).data(), &QObject::destroyed);

    // The step is still held in its run at this point. No event loop turns before the count is
    // read, so the deletion has to be complete when the session's destructor returns.
    delete session;
    QCOMPARE(deleted.count(), 1);
}

void TestBackgroundTasks::missingCreatorIsReportedNotThrown()
{
    Controller controller;
    controller.setBackgroundTasks({ task(QStringLiteral("a"), 2) });
    support::MessageLog log;
    // The session is made without startSession, so its factories have no creator for the set. The
    // log exists before the session and catches the message when the build runs.
    auto *session = new ControllerSession(&controller);
    QTRY_VERIFY(log.messages().join(QString()).contains(QLatin1String("Type does not registered")));
    QCOMPARE(session->backgroundTasks()->tasks().size(), 0);
}

QTEST_MAIN(TestBackgroundTasks)
#include "tst_backgroundtasks.moc"
