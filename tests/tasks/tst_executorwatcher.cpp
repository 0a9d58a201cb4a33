#include "controller/config/config.h"
#include "controller/executors/bindableexecutor.h"
#include "support/controllerlink.h"
#include "support/eventloop.h"
#include "support/programbinder.h"
#include "support/waitbound.h"
#include "tasks/executorwatcher.h"
#include "tasks/macroexecutor.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <limits>

using support::ControllerLink;
using Line = support::FakeController::Line;

namespace {

class WatchedExecutor : public BindableExecutor
{
public:
    using BindableExecutor::addBinder;
};

// A program run against the fake controller, which answers nothing until
// the test says so, with its watcher.
struct WatchedRun
{
    ControllerLink link;
    QSharedPointer<WatchedExecutor> executor;
    ExecutorWatcher *watcher = nullptr;
    // The run holds at a line refused while the reports are silent.
    bool holdsWhenSilent = false;

    // baseInterval 0 keeps the watcher's own.
    bool start(const QStringList &lines, const QStringList &macro = {}, int baseInterval = 0)
    {
        if (!link.open())
            return false;
        link.peer.setAutoOk(false);
        executor = SharedPtrDelayedDelete::makeShared<WatchedExecutor>();
        executor->feedFromList(lines);
        if (holdsWhenSilent)
            executor->holdWhenReportsSilent();
        // The line "CALL" runs a macro of the given lines in its place.
        executor->addBinder(new support::ProgramBinder<MacroExecutor>(
            executor.data(), QStringLiteral("CALL"), macro));
        watcher = new ExecutorWatcher(&link.controller, executor);
        if (baseInterval > 0)
            watcher->setBaseInterval(baseInterval);
        executor->start(link.context());
        return QTest::qWaitFor([this] { return watcher->isWatching(); }, support::waitBoundMs);
    }
    QTimer *timer() const { return watcher->findChild<QTimer *>(); }
    void answerAll()
    {
        for (const Line &line : link.peer.lines())
            link.peer.reply(line, "ok");
        link.peer.clearReceived();
    }
    ~WatchedRun()
    {
        if (executor)
            executor->abort(true);
        link.peer.setAutoOk(true);
        answerAll();
    }
};

// Short enough for the suite, long enough for a line's answer to come back
// over loopback well within one interval.
constexpr int shortInterval = 250;

// Returns once more than a short interval has passed since the call, and
// with it any watch interval started before it.
bool shortIntervalPasses() { return support::passTimersDueWithin(shortInterval); }

} // namespace

class TestExecutorWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extraTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spindleDelay"); // empty: no $450
        QTest::addColumn<int>("expected");
        QTest::newRow("G4 P10") << "G4 P10"
                                << "2.5" << 10000;
        QTest::newRow("G04 X2,5") << "G04 X2,5"
                                  << "2.5" << 2500;
        QTest::newRow("G4X0.5") << "G4X0.5"
                                << "" << 500;
        QTest::newRow("M03 S1000") << "M03 S1000"
                                   << "2.5" << 2500;
        QTest::newRow("M4 without $450") << "M4"
                                         << "" << 0;
        QTest::newRow("M30") << "M30"
                             << "2.5" << 0;
        QTest::newRow("M5") << "M5"
                            << "2.5" << 0;
        QTest::newRow("M35 is no spindle start") << "M35"
                                                 << "2.5" << 0;
        QTest::newRow("G40 is no dwell") << "G40"
                                         << "2.5" << 0;
        QTest::newRow("G004 P1") << "G004 P1"
                                 << "" << 1000;
        QTest::newRow("G1 X4 is no dwell") << "G1 X4"
                                           << "" << 0;
        QTest::newRow("G00 is no dwell") << "G00"
                                         << "" << 0;
        // Longer than a timer counts: cut to the longest interval it takes.
        QTest::newRow("G4 P2147484") << "G4 P2147484"
                                     << "" << std::numeric_limits<int>::max();
        QTest::newRow("spindle delay of years") << "M3"
                                                << "1e12" << std::numeric_limits<int>::max();
    }
    void extraTimes()
    {
        QFETCH(QString, text);
        QFETCH(QString, spindleDelay);
        QFETCH(int, expected);
        controller::config::Config config;
        if (!spindleDelay.isEmpty())
            config.set(450, spindleDelay.toDouble());
        controller::CncDataProvider source;
        source.setObject(source.config, &config);
        controller::CncDataProxyProvider provider(&source);
        ExecutorWatcher watcher(&provider, {});
        QCOMPARE(watcher.expectedExtraTimeMs(text), expected);
    }

    void nothingCompletingIsOneHang()
    {
        WatchedRun run;
        QVERIFY(run.start({ "G1 X1", "G1 X2" }, {}, shortInterval));
        QCOMPARE(run.timer()->interval(), shortInterval);
        QSignalSpy hangs(run.watcher, &ExecutorWatcher::hangDetected);
        QVERIFY(hangs.wait(support::waitBoundMs));
        // The watch stays off until the next status change, through status
        // reports that change nothing.
        QVERIFY(!run.watcher->isWatching());
        QVERIFY(shortIntervalPasses());
        QCOMPARE(hangs.count(), 1);
        QVERIFY(!run.watcher->isWatching());
    }

    // A controller that stopped reporting leaves an Idle that may be long
    // stale; only an Idle reported during the interval is judged.
    void silentControllerIsNoHang()
    {
        WatchedRun run;
        QVERIFY(run.link.open());
        QObject::disconnect(
            &run.link.peer, &support::FakeController::realtimeReceived, nullptr, nullptr);
        // Polls go unanswered: no report is on its way any more.
        QTRY_VERIFY(run.link.controller.unansweredPolls() >= 3);
        QVERIFY(run.start({ "G1 X1", "G1 X2" }, {}, shortInterval));
        QSignalSpy hangs(run.watcher, &ExecutorWatcher::hangDetected);
        QVERIFY(shortIntervalPasses());
        QVERIFY(shortIntervalPasses());
        QCOMPARE(hangs.count(), 0);
        QVERIFY(run.watcher->isWatching());

        connect(&run.link.peer, &support::FakeController::realtimeReceived, &run.link.peer,
            [&run](char byte) {
                if (byte == '?')
                    run.link.peer.sendLine("<Idle|MPos:0.000,0.000,0.000>");
            });
        QVERIFY(hangs.wait(support::waitBoundMs));
    }

    // A run held at a line refused while the reports were silent waits for
    // the operator: at Idle, reported again, it is no hang however long.
    void heldRunIsNoHang()
    {
        WatchedRun run;
        QVERIFY(run.link.open());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[queue\\] ")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[prog\\] ")));
        run.link.reportsHeld = true;
        QTRY_VERIFY_WITH_TIMEOUT(run.link.status()->isSilent(), support::waitBoundMs);
        run.holdsWhenSilent = true;
        QVERIFY(run.start({ "G1 X1" }, {}, shortInterval));
        QTRY_VERIFY(run.executor->isFeedingHeld());
        run.link.reportsHeld = false;
        QTRY_VERIFY(!run.link.status()->isSilent());
        QSignalSpy hangs(run.watcher, &ExecutorWatcher::hangDetected);

        QVERIFY(shortIntervalPasses());
        QVERIFY(shortIntervalPasses());
        QCOMPARE(hangs.count(), 0);
        QVERIFY(run.watcher->isWatching());
        QVERIFY(run.executor->isFeedingHeld());
        QVERIFY(run.link.writtenLines().isEmpty());
    }

    void completedCommandsKeepWatching()
    {
        WatchedRun run;
        QStringList lines;
        for (int i = 0; i < 100; ++i)
            lines << QStringLiteral("G1 X%1").arg(i);
        QVERIFY(run.start(lines, {}, shortInterval));
        QSignalSpy hangs(run.watcher, &ExecutorWatcher::hangDetected);
        // What is on the wire is answered at once and again at the start of
        // every interval: never a whole interval without a completed line.
        QTRY_VERIFY(!run.link.peer.lines().isEmpty());
        run.answerAll();
        QSignalSpy intervalsEnded(run.timer(), &QTimer::timeout);
        connect(run.timer(), &QTimer::timeout, &run.link.peer, [&run] { run.answerAll(); });
        QVERIFY(QTest::qWaitFor(
            [&] { return intervalsEnded.count() >= 3 || !hangs.isEmpty(); }, 10000));
        QCOMPARE(hangs.count(), 0);
        QVERIFY(run.watcher->isWatching());
    }

    void pendingDwellLengthensTheInterval()
    {
        WatchedRun run;
        QVERIFY(run.start({ "G4 P10" }));
        QTRY_COMPARE(run.link.peer.lines().size(), 1);
        QTRY_VERIFY(run.timer()->remainingTime() > 12000);
        QVERIFY(run.timer()->remainingTime() <= 13000);
    }

    // Dwells that add up past what a timer counts keep a whole interval.
    void endlessDwellsKeepThePositiveLongestInterval()
    {
        WatchedRun run;
        QVERIFY(run.start({ "G4 P2147484", "G4 P2147484" }));
        QTRY_VERIFY(!run.link.peer.lines().isEmpty());
        QCOMPARE(run.timer()->interval(), std::numeric_limits<int>::max());
        QVERIFY(run.watcher->isWatching());
        QVERIFY(run.timer()->remainingTime() > 0);
    }

    void busyMacroIsNoHang()
    {
        WatchedRun run;
        QVERIFY(run.start({ "G1 X1", "CALL", "G1 X2" }, { "G4 P10" }, shortInterval));
        QSignalSpy hangs(run.watcher, &ExecutorWatcher::hangDetected);
        QTRY_COMPARE(run.link.writtenLines(), (QList<QByteArray> { "G1 X1", "G4 P10" }));
        // The program's own line completes; the macro's dwell stays pending.
        run.link.peer.reply(run.link.peer.lines().first(), "ok");
        QVERIFY(!run.watcher->isWatching());
        QTRY_COMPARE(run.link.queue()->sentCount(), 1);
        // Beyond the interval; the macro's dwell is still unanswered.
        QVERIFY(shortIntervalPasses());
        QCOMPARE(hangs.count(), 0);
        QVERIFY(!run.watcher->isWatching());
        // Once the macro is done, watching resumes.
        run.link.peer.reply(run.link.peer.lines().last(), "ok");
        QTRY_VERIFY(run.watcher->isWatching());
    }

    void movingMachinePausesTheWatch()
    {
        WatchedRun run;
        QVERIFY(run.start({ "G1 X1" }));
        // The station's own interval; later ones short.
        QCOMPARE(run.timer()->interval(), 3000);
        run.watcher->setBaseInterval(shortInterval);
        QVERIFY(run.link.report("Run"));
        QTRY_VERIFY(!run.watcher->isWatching());
        QSignalSpy hangs(run.watcher, &ExecutorWatcher::hangDetected);
        QVERIFY(shortIntervalPasses());
        QCOMPARE(hangs.count(), 0);
        QVERIFY(!run.watcher->isWatching());
        QVERIFY(run.link.report("Idle"));
        QTRY_VERIFY(run.watcher->isWatching());
        QCOMPARE(run.timer()->interval(), shortInterval);
    }
};

QTEST_MAIN(TestExecutorWatcher)
#include "tst_executorwatcher.moc"
