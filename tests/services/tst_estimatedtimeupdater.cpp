/*
 * Checks when EstimatedTimeUpdater runs an estimate and what figure it reports. The scheduling
 * tests use a subclass whose update() only counts, so a trigger is judged by the number of runs it
 * leaves behind once the event loop has turned. The tests of figures run the real updater on
 * settings full of zeros and read the milliseconds from its timeUpdated signal. The last test
 * skips the updater object and puts its static work function through a ThreadTask, comparing the
 * sum with support::plannedMinutes(). In both styles requests are queued, so a result can be read
 * only after the event loop has run.
 */
#include "controller/cncdataprovider.h"
#include "controller/config/config.h"
#include "controller/status/cncstatus.h"
#include "gcode/motionplanner.h"
#include "gcode/plannerparser.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"
#include "services/control/estimatedtimeupdater.h"
#include "services/control/ioverriding.h"
#include "support/messagelog.h"
#include "support/plannedminutes.h"
#include "support/waitbound.h"
#include "util/threadtask.h"

#include <QSignalSpy>
#include <QTest>

#include <array>
#include <memory>

namespace {

// An override value that announces its changes as the real ones do.
class Value : public AOverridingValue
{
public:
    // Silent when the value stays the same, so a test that wants a trigger has to pass a value
    // other than the current one.
    void setValue(int value) override
    {
        if (value != m_value) {
            m_value = value;
            Q_EMIT events()->valueChanged();
        }
    }
    void increase() override { setValue(m_value + 10); }
    void decrease() override { setValue(m_value - 10); }
    int value() const override { return m_value; }
    int cncValue() const override { return m_cncValue; }
    void setEnabled(bool enabled) override
    {
        if (enabled != m_enabled) {
            m_enabled = enabled;
            Q_EMIT events()->enabledChanged();
        }
    }
    bool isEnabled() const override { return m_enabled; }
    void setDefaultValue(int) override { }

    // Signals even when the value is unchanged, unlike setValue().
    void setCncValue(int value)
    {
        m_cncValue = value;
        Q_EMIT events()->cncValueChanged();
    }

private:
    int m_value = 100;
    int m_cncValue = 100;
    bool m_enabled = true;
};

class Overrides : public IOverriding
{
public:
    // The positions in the array are what the tests pass to value(): 0 is feed, 1 rapid, 2
    // spindle, and 3 to 6 the THC values in the order of these getters.
    AOverridingValue *feed() const override { return &values[0]; }
    AOverridingValue *rapid() const override { return &values[1]; }
    AOverridingValue *spindle() const override { return &values[2]; }
    AOverridingValue *thcRate() const override { return &values[3]; }
    AOverridingValue *thcMinFeedRate() const override { return &values[4]; }
    AOverridingValue *thcMinHeight() const override { return &values[5]; }
    AOverridingValue *thcMaxHeight() const override { return &values[6]; }

    Value &value(int i) { return values[i]; }

private:
    // Mutable because the interface's getters are const yet hand out pointers through which the
    // values are changed.
    mutable std::array<Value, 7> values;
};

// Counts the estimates run; the counter outlives the updater.
class CountingUpdater : public EstimatedTimeUpdater
{
public:
    CountingUpdater(IOverriding *overriding, int *runs)
        : EstimatedTimeUpdater(nullptr, overriding, nullptr)
        , m_runs(runs)
    { }

protected:
    // Replaces the whole calculation, which is why the constructor can do without a data provider.
    void update() override { ++*m_runs; }

private:
    int *m_runs;
};

// Returns once every event posted before the call has been delivered.
void settle()
{
    // Qt delivers posted events of equal priority in the order they were posted within a thread,
    // so once this lambda has run, the requests queued before it have run too. Work that those
    // requests hand to another thread may still be going on.
    bool reached = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(reached);
}

// Two feed moves, an arc and a rapid. Taken as absolute coordinates, the arc runs from 10,10 round
// the centre 15,5 to 20,0, which is half a circle.
const QString program = QStringLiteral("G1 X10 F300\nG1 Y10\nG2 X20 Y0 I5 J-5\nG0 Z5\n");

double referenceMinutes()
{
    // Built from its own ProgramData, so the reference shares no reader or planner state with the
    // run it is compared to.
    ProgramData data;
    data.loadText(program);
    return support::plannedMinutes(&data);
}

// The controller's settings with every value the estimate reads at 0, so that
// the planner's defaults hold: 1000 mm/min, 400 mm/s², 200 steps per mm.
struct ZeroSettings
{
    controller::config::Config config;
    controller::CncStatus status;
    // Declared last, so it is destroyed before the config and status whose addresses it is given.
    controller::CncDataProvider provider;

    // missingKey: a setting the board did not report.
    explicit ZeroSettings(int missingKey = 0)
        : config(false, nullptr, values(missingKey))
    {
        provider.setObject(provider.config, &config);
        provider.setObject(provider.status, &status);
    }

    static controller::config::Config::Values values(int missingKey)
    {
        controller::config::Config::Values values;
        for (int key : { 11, 32, 450 })
            values.insert(key, QStringLiteral("0"));
        // Fills 100 to 105, 110 to 115 and 120 to 125, one key per axis in each group.
        for (int first : { 100, 110, 120 }) {
            for (int axis = 0; axis < 6; ++axis)
                values.insert(first + axis, QStringLiteral("0.000"));
        }
        // The default 0 removes nothing, since no key 0 was inserted.
        values.remove(missingKey);
        return values;
    }
};

} // namespace

class tst_EstimatedTimeUpdater : public QObject
{
    Q_OBJECT

    Overrides m_overrides;
    // A member and not a local, so it can still be read after the updater is gone. The overrides
    // above also live through the whole run and init() does not reset them, so the tests change
    // them relative to their current state or to a value not used before.
    int m_runs = 0;
    std::unique_ptr<CountingUpdater> m_updater;

    // The estimates run by what the trigger does in one turn.
    int runsAfter(const std::function<void()> &trigger)
    {
        // Requests left over from earlier steps run here, before the counter is cleared, and are
        // not charged to the trigger.
        settle();
        m_runs = 0;
        trigger();
        // Never at once: always on a later turn.
        const int atOnce = m_runs;
        settle();
        // -1 matches no expected count, so an estimate run inside the trigger fails the comparison
        // whatever number was expected.
        return atOnce == 0 ? m_runs : -1;
    }

private Q_SLOTS:
    void init()
    {
        m_updater = std::make_unique<CountingUpdater>(&m_overrides, &m_runs);
        // Delivers whatever creating the updater may have queued, so each test starts with nothing
        // pending.
        settle();
    }
    void cleanup() { m_updater.reset(); }

    void burstsOfTriggersRunOneEstimate()
    {
        ProgramData data;
        // Both the new data and the text loaded into it ask for an estimate; the two requests have
        // to merge into one run.
        QCOMPARE(runsAfter([&] {
            m_updater->setProgramData(&data);
            data.loadText(program);
        }),
            1);
        QCOMPARE(runsAfter([&] {
            m_overrides.value(0).setValue(120);
            m_overrides.value(1).setEnabled(false);
        }),
            1);
        QCOMPARE(runsAfter([&] {
            data.setLine(0, QStringLiteral("G1 X11 F300"));
            data.insertLines(1, 2);
            data.removeLines(1, 1);
        }),
            1);
        // No program data still asks, so that the estimate says 0.
        QCOMPARE(runsAfter([&] { m_updater->setProgramData(nullptr); }), 1);
    }

    void theSameChangesInTwoTurnsRunTwo()
    {
        settle();
        m_runs = 0;
        m_overrides.value(0).setValue(130);
        // Waiting here turns the event loop, so the next change falls into a later turn and cannot
        // merge with this one.
        QTRY_COMPARE(m_runs, 1);
        m_overrides.value(1).setEnabled(!m_overrides.value(1).isEnabled());
        QTRY_COMPARE(m_runs, 2);
        // Gives a surplus third run the chance to show up before the final count.
        settle();
        QCOMPARE(m_runs, 2);
    }

    void otherValuesRunNone_data()
    {
        // The index into Overrides. Feed and rapid appear only with controllerReport set, because
        // their own value and enabled state do start an estimate.
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("controllerReport");
        QTest::newRow("spindle") << 2 << false;
        QTest::newRow("thc rate") << 3 << false;
        QTest::newRow("thc max height") << 6 << false;
        QTest::newRow("feed reported by the controller") << 0 << true;
        QTest::newRow("rapid reported by the controller") << 1 << true;
    }
    void otherValuesRunNone()
    {
        QFETCH(int, value);
        QFETCH(bool, controllerReport);
        QCOMPARE(runsAfter([&] {
            Value &changed = m_overrides.value(value);
            if (controllerReport) {
                // The reported value alone changes here; the operator's value and the enabled
                // state stay as they were.
                changed.setCncValue(changed.cncValue() + 10);
            } else {
                changed.setValue(changed.value() + 10);
                changed.setEnabled(!changed.isEnabled());
            }
        }),
            0);
    }

    void dataGivenUpIsNoLongerFollowed()
    {
        ProgramData first;
        ProgramData second;
        m_updater->setProgramData(&first);
        m_updater->setProgramData(&second);
        // The requests from the two setProgramData() calls are drained by the first settle() in
        // runsAfter(), so the 0 speaks only of the edit to the first data.
        QCOMPARE(runsAfter([&] { first.loadText(program); }), 0);
        QCOMPARE(runsAfter([&] { second.loadText(program); }), 1);
    }

    void aQueuedRequestDiesWithItsUpdater()
    {
        settle();
        m_runs = 0;
        m_updater->scheduleUpdate();
        // Destroyed before the event loop turns, while the request is still queued. A request that
        // outlived its updater would be delivered by the settle() below.
        m_updater.reset();
        settle();
        QCOMPARE(m_runs, 0);
    }

    void estimateFollowsTheFeedOverride_data()
    {
        QTest::addColumn<int>("feed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qlonglong>("expected");
        // 100 mm at 1000 mm/min take 0.1 min, or 6000 ms. At 50 % the feed is 500 mm/min and the
        // time doubles to 12000 ms, but only while the override is enabled.
        QTest::newRow("100 %") << 100 << true << 6000LL;
        QTest::newRow("50 % enabled") << 50 << true << 12000LL;
        QTest::newRow("50 % disabled") << 50 << false << 6000LL;
    }
    void estimateFollowsTheFeedOverride()
    {
        QFETCH(int, feed);
        QFETCH(bool, enabled);
        QFETCH(qlonglong, expected);
        ZeroSettings settings;
        // Fresh overrides at 100 % and enabled, not the shared ones, whose state depends on the
        // tests run before.
        Overrides overrides;
        EstimatedTimeUpdater updater(&settings.provider, &overrides, nullptr);
        overrides.value(0).setValue(feed);
        overrides.value(0).setEnabled(enabled);
        ProgramData data;
        QVERIFY(!data.loadText(QStringLiteral("G1 X100 F1000")));
        int configured = 0;
        // Adds 1 only for a parser that is not null, so the final check proves one call per
        // estimate with a real parser.
        updater.setConfigurator(
            [&configured](PlannerParser *parser) { configured += bool(parser); });
        QSignalSpy times(&updater, &EstimatedTimeUpdater::timeUpdated);
        updater.setProgramData(&data);
        QVERIFY(times.wait(support::waitBoundMs));
        // The override changes and the new data all came in one turn, so they make a single
        // estimate.
        QCOMPARE(times.count(), 1);
        QCOMPARE(times.first().first().toLongLong(), expected);
        QCOMPARE(configured, 1);
    }

    void accelerationsArePerSecondSquared()
    {
        ZeroSettings settings;
        // Only the first key of each group is raised, as the program moves along X alone. Reaching
        // 100 mm/s at 10 mm/s² would take 500 mm, so on 100 mm the speed peaks near 32 mm/s
        // halfway, and each half lasts about 3.16 s. The expected 6000 is that 6.3 s in whole
        // seconds.
        settings.config.set(110, 6000.0); // 100 mm/s
        settings.config.set(120, 10.0); // mm/s²
        Overrides overrides;
        EstimatedTimeUpdater updater(&settings.provider, &overrides, nullptr);
        ProgramData data;
        QVERIFY(!data.loadText(QStringLiteral("G1 X100 F6000")));
        QSignalSpy times(&updater, &EstimatedTimeUpdater::timeUpdated);
        updater.setProgramData(&data);
        QVERIFY(times.wait(support::waitBoundMs));
        // Never at full speed: 50 mm up and 50 mm down at 10 mm/s², 6.3 s.
        QCOMPARE(times.first().first().toLongLong(), 6000LL);
    }

    void editsInOneTurnMakeOneEstimate()
    {
        ZeroSettings settings;
        Overrides overrides;
        EstimatedTimeUpdater updater(&settings.provider, &overrides, nullptr);
        ProgramData data;
        QVERIFY(!data.loadText(QStringLiteral("G1 X100 F1000")));
        updater.setProgramData(&data);
        // Attaching the spy after the request loses nothing, since the estimate never runs in the
        // turn that asked for it.
        QSignalSpy times(&updater, &EstimatedTimeUpdater::timeUpdated);
        QVERIFY(times.wait(support::waitBoundMs));
        times.clear();
        data.insertLines(1, 1);
        // The inserted line takes over F1000 from the line before and adds another 100 mm, so the
        // total is 200 mm or 12000 ms.
        data.setLine(1, QStringLiteral("G1 X200"));
        settle();
        QTRY_COMPARE(times.count(), 1);
        // A second estimate, had the two edits asked for one each, would get its turn here.
        settle();
        QCOMPARE(times.count(), 1);
        QCOMPARE(times.first().first().toLongLong(), 12000LL);
    }

    void nothingToEstimateGivesZero_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("missingKey"); // 0: none
        QTest::newRow("no lines") << QString() << 0;
        QTest::newRow("$110 missing") << "G1 X100 F1000" << 110;
        QTest::newRow("$32 missing") << "G1 X100 F1000" << 32;
    }
    void nothingToEstimateGivesZero()
    {
        QFETCH(QString, text);
        QFETCH(int, missingKey);
        ZeroSettings settings(missingKey);
        Overrides overrides;
        EstimatedTimeUpdater updater(&settings.provider, &overrides, nullptr);
        ProgramData data;
        if (!text.isEmpty())
            QVERIFY(!data.loadText(text));
        // Created before the first estimate can run, so that its warning is caught.
        support::MessageLog log;
        updater.setProgramData(&data);
        QSignalSpy times(&updater, &EstimatedTimeUpdater::timeUpdated);
        QVERIFY(times.wait(support::waitBoundMs));
        QCOMPARE(times.first().first().toLongLong(), 0LL);
        // The fault is told once, not at every estimate.
        updater.update();
        // No waiting is needed: called directly, update() reports the 0 before it returns.
        QCOMPARE(times.count(), 2);
        QCOMPARE(times.last().first().toLongLong(), 0LL);
        // A program without lines is no fault and gives no warning; only a missing setting does.
        QCOMPARE(log.warnings().size(), missingKey ? 1 : 0);
    }

    void workHandsEveryBatchToTheCalculator_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("whole program") << false;
        // The reader stops at the cancel, so nothing reaches the calculator.
        QTest::newRow("cancelled first") << true;
    }
    void workHandsEveryBatchToTheCalculator()
    {
        QFETCH(bool, cancelled);
        // With a reference of 0 the whole program and the cancelled run could not be told apart.
        QVERIFY(referenceMinutes() > 0);
        ProgramData data;
        QVERIFY(!data.loadText(program));
        ThreadTask task(data.lineCount());
        // The reader is given the task, which is how a cancel reaches it. Lines then go from the
        // reader through the planner to the calculator.
        ProgramDataReader reader(&data, &task);
        PlannerParser planner;
        planner.setSource(&reader);
        MotionPlanner calculator;
        if (cancelled)
            task.cancel();
        task.run(EstimatedTimeUpdater::workFunction(planner, calculator));
        // The calculator is filled by the task, so finish() may be asked only after the task has
        // ended.
        task.wait();
        QCOMPARE(calculator.finish(), cancelled ? 0.0 : referenceMinutes());
        if (!cancelled)
            QCOMPARE(task.progress(), data.lineCount());
    }
};

QTEST_MAIN(tst_EstimatedTimeUpdater)
#include "tst_estimatedtimeupdater.moc"
