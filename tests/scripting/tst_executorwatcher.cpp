/*
 * Checks the watcher that reports a hang when a running program completes no command within an
 * interval. WatchedRun starts a program against a fake controller that leaves lines unanswered, so
 * a test decides when commands complete and then looks at the watcher's signal, state and timer.
 * The tests run in real time, with waits chosen around the 3000 ms interval.
 */
#include "controller/config/config.h"
#include "controller/executors/bindableexecutor.h"
#include "scripting/executorwatcher.h"
#include "scripting/macroexecutor.h"
#include "support/controllerlink.h"
#include "support/programbinder.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using support::ControllerLink;
using Line = support::FakeController::Line;

namespace {

// Makes addBinder callable from the tests.
class WatchedExecutor : public BindableExecutor
{
public:
    using BindableExecutor::addBinder;
};

// A program run against the fake controller, which answers nothing until
// the test says so, with its watcher.
struct WatchedRun
{
    // Declared first so that it is destroyed last, after the executor that works over it has been
    // let go.
    ControllerLink link;
    QSharedPointer<WatchedExecutor> executor;
    ExecutorWatcher *watcher = nullptr;

    // Gives false if the link does not open or the watch has not begun within 5 seconds. Answers
    // are switched off before the program starts, so that none of its lines completes early.
    bool start(const QStringList &lines, const QStringList &macro = {})
    {
        if (!link.open())
            return false;
        link.peer.setAutoOk(false);
        executor = SharedPtrDelayedDelete::makeShared<WatchedExecutor>();
        executor->feedFromList(lines);
        // The line "CALL" runs a macro of the given lines in its place.
        executor->addBinder(new support::ProgramBinder<MacroExecutor>(
            executor.data(), QStringLiteral("CALL"), macro));
        watcher = new ExecutorWatcher(&link.controller, executor);
        executor->start(link.context());
        return QTest::qWaitFor([this] { return watcher->isWatching(); }, 5000);
    }
    // The watcher's timer is reached as its child object, which lets tests read the interval and
    // the time left.
    QTimer *timer() const { return watcher->findChild<QTimer *>(); }
    void answerAll()
    {
        for (const Line &line : link.peer.lines())
            link.peer.reply(line, "ok");
        // Cleared so that a later call does not answer the same lines again.
        link.peer.clearReceived();
    }
    ~WatchedRun()
    {
        // Aborting comes first, so that the answers below do not make the program send more. The
        // executor is null if the link did not open.
        if (executor)
            executor->abort(true);
        link.peer.setAutoOk(true);
        answerAll();
    }
};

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
        // P is in seconds. The spindle delay of 2.5 s is not added to a dwell, or this would be
        // 12500.
        QTest::newRow("G4 P10") << "G4 P10"
                                << "2.5" << 10000;
        // X works like P here, and a comma serves as the decimal sign.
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
        // M35 begins like M3, and G40 below like G4, so the number must be matched whole.
        QTest::newRow("M35 is no spindle start") << "M35"
                                                 << "2.5" << 0;
        QTest::newRow("G40 is no dwell") << "G40"
                                         << "2.5" << 0;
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
        // Only the calculation is tested, so the watcher gets no executor.
        ExecutorWatcher watcher(&provider, {});
        QCOMPARE(watcher.expectedExtraTimeMs(text), expected);
    }

    void nothingCompletingIsOneHang()
    {
        WatchedRun run;
        QVERIFY(run.start({ "G1 X1", "G1 X2" }));
        QCOMPARE(run.timer()->interval(), 3000);
        QSignalSpy hangs(run.watcher, &ExecutorWatcher::hangDetected);
        QVERIFY(hangs.wait(5000));
        // The watch stays off until the next status change.
        QVERIFY(!run.watcher->isWatching());
        // Longer than one interval, so a watch that had gone on would report a second hang.
        QVERIFY(!hangs.wait(3500));
        QCOMPARE(hangs.count(), 1);
    }

    void completedCommandsKeepWatching()
    {
        WatchedRun run;
        QStringList lines;
        for (int i = 0; i < 100; ++i)
            lines << QStringLiteral("G1 X%1").arg(i);
        QVERIFY(run.start(lines));
        QSignalSpy hangs(run.watcher, &ExecutorWatcher::hangDetected);
        // A line answered every second or so: never a whole interval without one.
        QTimer answering;
        connect(&answering, &QTimer::timeout, &run.link.peer, [&run] { run.answerAll(); });
        answering.start(1000);
        // Covers two full intervals, so a timer not renewed by completed commands would have
        // fired.
        QVERIFY(!hangs.wait(7000));
        QVERIFY(run.watcher->isWatching());
    }

    void pendingDwellLengthensTheInterval()
    {
        WatchedRun run;
        QVERIFY(run.start({ "G4 P10" }));
        QTRY_COMPARE(run.link.peer.lines().size(), 1);
        // The dwell adds its 10 s to the usual 3 s, 13000 ms in total. More than 12000 left rules
        // out the bare interval, and the upper bound rules out counting the dwell twice.
        QTRY_VERIFY(run.timer()->remainingTime() > 12000);
        QVERIFY(run.timer()->remainingTime() <= 13000);
    }

    void busyMacroIsNoHang()
    {
        WatchedRun run;
        QVERIFY(run.start({ "G1 X1", "CALL", "G1 X2" }, { "G4 P10" }));
        QSignalSpy hangs(run.watcher, &ExecutorWatcher::hangDetected);
        // "G1 X2" is not among the lines: the program waits behind the macro.
        QTRY_COMPARE(run.link.writtenLines(), (QList<QByteArray> { "G1 X1", "G4 P10" }));
        // The program's own line completes; the macro's dwell stays pending.
        run.link.peer.reply(run.link.peer.lines().first(), "ok");
        QVERIFY(!run.watcher->isWatching());
        // Far beyond the 3 s interval; the macro's dwell is still unanswered.
        QVERIFY(!hangs.wait(4500));
        QVERIFY(!run.watcher->isWatching());
        // Once the macro is done, watching resumes.
        run.link.peer.reply(run.link.peer.lines().last(), "ok");
        QTRY_VERIFY(run.watcher->isWatching());
    }

    void movingMachinePausesTheWatch()
    {
        WatchedRun run;
        QVERIFY(run.start({ "G1 X1" }));
        QVERIFY(run.link.report("Run"));
        QTRY_VERIFY(!run.watcher->isWatching());
        QSignalSpy hangs(run.watcher, &ExecutorWatcher::hangDetected);
        // The line is still unanswered for longer than an interval, but a running machine is no
        // hang.
        QVERIFY(!hangs.wait(3500));
        QVERIFY(run.link.report("Idle"));
        QTRY_VERIFY(run.watcher->isWatching());
    }
};

QTEST_MAIN(TestExecutorWatcher)
#include "tst_executorwatcher.moc"
