/*
 * Runs the override control against a simulated board and compares the exact realtime bytes it
 * sends. The bytes go into OverrideSimulation, which changes its percentages and puts them into
 * the board's next reports; the status read from those reports is what lets the control take its
 * next step. Tests therefore wait for polls before they compare, both to let the steps finish and
 * to show that no further byte follows. Settings have to be filled before createOverriding(), and
 * each test starts with a fresh board.
 */
#include "controlbench.h"
#include "services/control/overriding.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// No plasma machine ($32=0) and THC mode 0 ($350=0), the same values that the THC test uses for
// its negative rows.
const QList<QByteArray> millingSettings = { "$30=24000", "$31=0", "$32=0", "$350=0" };

QByteArray repeated(char byte, int count) { return QByteArray(count, byte); }

// The board's overrides as a controller steps them: by 10 and by 1, the
// rapid levels set at once, all back to 100 on a reset. Bytes it is told to
// ignore change nothing, as if lost.
struct OverrideSimulation
{
    int feed = 100;
    int rapid = 100;
    int spindle = 100;
    QByteArray ignored;
    // After a reset the reports leave the overrides out until this many
    // reports followed the settings read; -1: for ever.
    int reportsWithoutOverrides = 0;
    // True while the reports leave the overrides out. A reset starts it, unless
    // reportsWithoutOverrides is 0.
    bool hidingOverrides = false;
    // Polls still to pass before the overrides return. It is -1 between a reset and the settings
    // read, so that polls in that time do not count.
    int hiddenReportsLeft = 0;

    // Starts the countdown. With reportsWithoutOverrides = 2 the first poll leaves 1 and keeps
    // hiding, the second leaves 0 and fields() carries the overrides again. With -1 the countdown
    // in apply() does not run, and they stay hidden.
    void settingsRead()
    {
        hiddenReportsLeft = reportsWithoutOverrides;
        hidingOverrides = hidingOverrides && hiddenReportsLeft != 0;
    }
    void apply(char byte)
    {
        // Polls are counted before the ignored bytes are looked at, so ignoring a byte cannot stop
        // the countdown.
        if (byte == '?' && hidingOverrides && hiddenReportsLeft > 0)
            hidingOverrides = --hiddenReportsLeft > 0;
        if (ignored.contains(byte))
            return;
        // The cast is needed where char is signed: 0x91 would otherwise be a negative number and
        // match no case.
        switch (quint8(byte)) {
        case 0x18:
            feed = rapid = spindle = 100;
            hidingOverrides = reportsWithoutOverrides != 0;
            hiddenReportsLeft = -1;
            break;
        case 0x91:
            // Steps stop at the limit instead of being refused: 195 goes to 200. Feed runs from 10
            // to 200, the spindle from 50 to 200.
            feed = qMin(feed + 10, 200);
            break;
        case 0x92:
            feed = qMax(feed - 10, 10);
            break;
        case 0x93:
            feed = qMin(feed + 1, 200);
            break;
        case 0x94:
            feed = qMax(feed - 1, 10);
            break;
        case 0x95:
            rapid = 100;
            break;
        case 0x96:
            rapid = 50;
            break;
        case 0x97:
            rapid = 25;
            break;
        case 0x9A:
            spindle = qMin(spindle + 10, 200);
            break;
        case 0x9B:
            spindle = qMax(spindle - 10, 50);
            break;
        case 0x9C:
            spindle = qMin(spindle + 1, 200);
            break;
        case 0x9D:
            spindle = qMax(spindle - 1, 50);
            break;
        // Grbl's direct returns to 100 %, 0x90 for the feed and 0x99 for the spindle, also end up
        // here and change nothing. The control is expected to get there by steps.
        default:
            break;
        }
    }
    QByteArray fields() const
    {
        // An empty field list gives a report that says nothing about overrides, which is different
        // from one that reports 100.
        if (hidingOverrides)
            return {};
        return QStringLiteral("|Ov:%1,%2,%3").arg(feed).arg(rapid).arg(spindle).toLatin1();
    }
};

} // namespace

class tst_Overriding : public QObject
{
    Q_OBJECT

    std::unique_ptr<ControlBench> m_bench;
    // Borrowed from m_bench, which owns the board. Every connectBoard() replaces it, so the
    // pointer must not be kept across that call.
    ControlBoard *m_board = nullptr;
    OverrideSimulation m_simulation;
    std::unique_ptr<Overriding> m_overriding;

    // A fresh board that steps its overrides, connected with a session.
    bool connectBoard(const QList<QByteArray> &settings, const QList<QByteArray> &info = {})
    {
        if (!m_bench->connectBoard(settings, info))
            return false;
        m_board = m_bench->board.get();
        // The new board starts at 100 % with no ignored bytes, whatever the previous test left
        // behind.
        m_simulation = OverrideSimulation();
        // The board's peer is also the context object, so both connections end with the board and
        // an old one can no longer reach the simulation.
        connect(&m_board->peer, &support::FakeController::realtimeReceived, &m_board->peer,
            [this](char byte) {
                m_simulation.apply(byte);
                m_board->fields = m_simulation.fields();
            });
        connect(&m_board->peer, &support::FakeController::lineReceived, &m_board->peer,
            [this](const support::FakeController::Line &line) {
                // Only the settings request matters here, because it marks the point from which
                // reports without overrides are counted.
                if (line.text != "$$")
                    return;
                m_simulation.settingsRead();
                m_board->fields = m_simulation.fields();
            });
        return true;
    }
    // Sets the board's overrides and waits until the status shows them.
    bool setBoardOverrides(int feed, int rapid, int spindle)
    {
        m_simulation.feed = feed;
        m_simulation.rapid = rapid;
        m_simulation.spindle = spindle;
        // Set by hand because no byte arrives here that would renew the fields.
        m_board->fields = m_simulation.fields();
        controller::CncStatus *status = m_bench->cncStatus();
        // The status follows only with the next report. Going on earlier would let the control
        // start from the old percentages.
        return QTest::qWaitFor([=] {
            return status->feedOverride() == feed && status->rapidOverride() == rapid
                && status->spindleOverride() == spindle;
        });
    }
    // The remembered values must be in the settings before this call: the object has already taken
    // them when it returns.
    Overriding *createOverriding()
    {
        m_overriding = std::make_unique<Overriding>();
        m_bench->hand(m_overriding.get());
        return m_overriding.get();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_bench = std::make_unique<ControlBench>();
        QVERIFY(m_bench->start());
    }
    void cleanupTestCase() { m_bench.reset(); }
    void init()
    {
        // Every data row gets its own board, so bytes counted in one cannot show up in another.
        QVERIFY(connectBoard(millingSettings));
        m_bench->settings.reset();
    }
    // The control goes before init() replaces the board it was working with.
    void cleanup() { m_overriding.reset(); }

    void feedStepsOneBytePerReport_data();
    void feedStepsOneBytePerReport();
    void rapidTakesOnlyItsLevels();
    void disabledSpindleStepsOnlyOnReports();
    void disabledThcRateRestoresOnlyWithPlasmaThc_data();
    void disabledThcRateRestoresOnlyWithPlasmaThc();
    void newSessionStartsAfresh_data();
    void newSessionStartsAfresh();
    void sessionSyncsOnlyAgainstReportedOverrides_data();
    void sessionSyncsOnlyAgainstReportedOverrides();
    void heightsFromTheSettingsFileStayInRange_data();
    void heightsFromTheSettingsFileStayInRange();
};

void tst_Overriding::feedStepsOneBytePerReport_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QByteArray>("bytes");
    // One step of 10 to 110, then five steps of 1 to 115. The other rows need one kind of step
    // only: 150 to 100 is five times 10, and 104 to 100 is four times 1.
    QTest::newRow("100 to 115") << 100 << 115 << QByteArray("\x91" + repeated('\x93', 5));
    QTest::newRow("150 to 100") << 150 << 100 << repeated('\x92', 5);
    QTest::newRow("104 to 100") << 104 << 100 << repeated('\x94', 4);
}

void tst_Overriding::feedStepsOneBytePerReport()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QByteArray, bytes);
    QVERIFY(setBoardOverrides(from, 100, 100));
    m_bench->settings.feedOverride.setValue(true);
    m_bench->settings.feedOverrideValue.setValue(from);
    AOverridingValue *feed = createOverriding()->feed();
    QCOMPARE(feed->value(), from);
    // The remembered value equals the reported one, so creating the control sends nothing.
    QCOMPARE(m_board->commandBytes(), QByteArray());

    QSignalSpy wanted(feed->events(), &OverridingValueEvents::valueChanged);
    feed->setValue(to);
    // The signal tells of the wanted value, once for the whole change and not once for each step.
    QCOMPARE(wanted.count(), 1);
    QTRY_COMPARE(m_bench->cncStatus()->feedOverride(), to);
    // Five more polls after the goal is reached would reveal a step too many.
    QVERIFY(m_board->waitPolls(5));
    QCOMPARE(m_board->commandBytes(), bytes);
    QCOMPARE(feed->cncValue(), to);
    // The remembered state is read, never written.
    QCOMPARE(m_bench->settings.feedOverrideValue.value(), from);
}

void tst_Overriding::rapidTakesOnlyItsLevels()
{
    m_bench->settings.rapidOverride.setValue(true);
    AOverridingValue *rapid = createOverriding()->rapid();
    QSignalSpy wanted(rapid->events(), &OverridingValueEvents::valueChanged);

    // 75 is not one of the levels 100, 50 and 25, and there is none above 100 to increase to. Both
    // calls leave the value alone and send nothing.
    rapid->setValue(75);
    rapid->increase();
    QCOMPARE(rapid->value(), 100);
    QCOMPARE(wanted.count(), 0);
    QVERIFY(m_board->waitPolls(3));
    QCOMPARE(m_board->commandBytes(), QByteArray());

    rapid->setValue(50);
    QCOMPARE(wanted.count(), 1);
    QTRY_COMPARE(m_bench->cncStatus()->rapidOverride(), 50);
    QVERIFY(m_board->waitPolls(3));
    // A rapid level is set directly, so one byte is enough for the way from 100 to 50.
    QCOMPARE(m_board->commandBytes(), QByteArray("\x96"));
}

// A disabled override is brought back to 100 % step by step, and the next step waits for a report
// with a changed value. A lost byte therefore must not set off a stream of repeats.
void tst_Overriding::disabledSpindleStepsOnlyOnReports()
{
    QVERIFY(setBoardOverrides(100, 100, 150));
    m_bench->settings.spindleOverride.setValue(true);
    m_bench->settings.spindleOverrideValue.setValue(150);
    AOverridingValue *spindle = createOverriding()->spindle();
    // The controller takes no step for a while: its value stays at 150.
    m_simulation.ignored = "\x9B";

    spindle->setEnabled(false);
    QTRY_COMPARE(m_board->commandBytes(), QByteArray("\x9B"));
    QVERIFY(m_board->waitPolls(5));
    QCOMPARE(m_board->commandBytes(), QByteArray("\x9B"));

    // A report with a new value brings the next step, down to the default.
    m_simulation.ignored.clear();
    QVERIFY(setBoardOverrides(100, 100, 140));
    QTRY_COMPARE(m_bench->cncStatus()->spindleOverride(), 100);
    QVERIFY(m_board->waitPolls(5));
    // The bytes add up from the start of the test: the one that was ignored at 150, then four for
    // 140 to 100.
    QCOMPARE(m_board->commandBytes(), repeated('\x9B', 5));
    // Disabling moves only the controller; the wanted value is kept.
    QCOMPARE(spindle->value(), 150);
}

void tst_Overriding::disabledThcRateRestoresOnlyWithPlasmaThc_data()
{
    QTest::addColumn<QList<QByteArray>>("settings");
    QTest::addColumn<QList<QByteArray>>("info");
    QTest::addColumn<QByteArray>("bytes");
    const QList<QByteArray> thc = { "[PLASMA, THC]" };
    // The one row in which all conditions hold. Each row after it changes a single one: the
    // board's THC option, $32, or the mode in $350.
    QTest::newRow("plasma THC") << QList<QByteArray> { "$32=4", "$350=1" } << thc
                                << QByteArray("\xF0");
    QTest::newRow("board without THC")
        << QList<QByteArray> { "$32=4", "$350=1" } << QList<QByteArray>() << QByteArray();
    QTest::newRow("not plasma") << QList<QByteArray> { "$32=0", "$350=1" } << thc << QByteArray();
    QTest::newRow("THC mode 0") << QList<QByteArray> { "$32=4", "$350=0" } << thc << QByteArray();
    QTest::newRow("THC mode 3") << QList<QByteArray> { "$32=4", "$350=3" } << thc << QByteArray();
    QTest::newRow("no THC mode") << QList<QByteArray> { "$32=4" } << thc << QByteArray();
}

void tst_Overriding::disabledThcRateRestoresOnlyWithPlasmaThc()
{
    QFETCH(QList<QByteArray>, settings);
    QFETCH(QList<QByteArray>, info);
    QFETCH(QByteArray, bytes);
    // Replaces the milling board from init() by one with the row's settings.
    QVERIFY(connectBoard(settings, info));
    m_bench->settings.thcRateOverride.setValue(true);
    AOverridingValue *rate = createOverriding()->thcRate();

    rate->setEnabled(false);
    // For the rows that expect no bytes this passes at once; the comparison after the five polls
    // is what proves them.
    QTRY_COMPARE(m_board->commandBytes(), bytes);
    // The restore byte ends it: no synchronisation follows.
    QVERIFY(m_board->waitPolls(5));
    QCOMPARE(m_board->commandBytes(), bytes);
}

void tst_Overriding::newSessionStartsAfresh_data()
{
    QTest::addColumn<bool>("interrupted");
    QTest::newRow("after a finished one") << false;
    QTest::newRow("after one that ended mid-synchronisation") << true;
}

void tst_Overriding::newSessionStartsAfresh()
{
    QFETCH(bool, interrupted);
    m_bench->settings.feedOverride.setValue(true);
    m_bench->settings.feedOverrideValue.setValue(120);
    createOverriding();
    QVERIFY(m_board->waitPolls(3));
    // Nothing is sent although 120 is wanted and the board reports 100: the remembered value is
    // applied by a new session, not by creating the control.
    QCOMPARE(m_board->commandBytes(), QByteArray());
    if (interrupted) {
        // The controller loses the session's first step.
        m_simulation.ignored = "\x91";
        QVERIFY(m_bench->newSession());
        // Just one byte goes out. It is lost, the reports stay at 100, and the session is left
        // waiting in the middle of its synchronisation.
        QTRY_COMPARE(m_board->commandBytes(), QByteArray("\x91"));
        QVERIFY(m_board->waitPolls(5));
        QCOMPARE(m_bench->cncStatus()->feedOverride(), 100);
        m_simulation.ignored.clear();
        // Forgets the lost byte, so that the comparison at the end counts only what the next
        // session sends.
        m_board->peer.clearReceived();
    }

    QVERIFY(m_bench->newSession());
    QTRY_COMPARE(m_bench->cncStatus()->feedOverride(), 120);
    QVERIFY(m_board->waitPolls(5));
    // Both rows expect the same two steps, 100 to 110 to 120, whatever state the earlier session
    // ended in.
    QCOMPARE(m_board->commandBytes(), QByteArray("\x91\x91"));
}

void tst_Overriding::sessionSyncsOnlyAgainstReportedOverrides_data()
{
    QTest::addColumn<int>("reportsWithout");
    QTest::addColumn<int>("wantedFeed");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("in the first report, wanted as reported") << 0 << 100 << QByteArray();
    QTest::newRow("in the third report, wanted as reported") << 2 << 100 << QByteArray();
    // In the rows with -1 the board does not report overrides again after the reset, so no byte is
    // expected even when 120 is wanted.
    QTest::newRow("never, wanted as a reset leaves it") << -1 << 100 << QByteArray();
    QTest::newRow("in the first report, wanted 120") << 0 << 120 << QByteArray("\x91\x91");
    QTest::newRow("in the third report, wanted 120") << 2 << 120 << QByteArray("\x91\x91");
    QTest::newRow("never, wanted 120") << -1 << 120 << QByteArray();
}

// A controller reports its overrides only now and then; a session that
// stepped from the value of no report would run at 110 % while the panel
// reads 100 %.
void tst_Overriding::sessionSyncsOnlyAgainstReportedOverrides()
{
    QFETCH(int, reportsWithout);
    QFETCH(int, wantedFeed);
    QFETCH(QByteArray, bytes);
    m_bench->settings.feedOverride.setValue(true);
    m_bench->settings.feedOverrideValue.setValue(wantedFeed);
    m_bench->settings.spindleOverride.setValue(true);
    m_bench->settings.rapidOverride.setValue(true);
    createOverriding();
    // The simulation looks at this on the reset byte, so it has to be set before the new session
    // starts.
    m_simulation.reportsWithoutOverrides = reportsWithout;

    QVERIFY(m_bench->newSession());
    if (reportsWithout >= 0)
        QTRY_COMPARE(m_bench->cncStatus()->feedOverride(), wantedFeed);
    // Where no override is reported there is no value to wait for, so more polls have to pass
    // before silence counts as a result.
    QVERIFY(m_board->waitPolls(reportsWithout >= 0 ? 5 : 10));
    QCOMPARE(m_board->commandBytes(), bytes);
    QCOMPARE(m_bench->cncStatus()->hasOverrides(), reportsWithout >= 0);
    // Spindle and rapid are enabled as well, but already stand where they are wanted and must not
    // move.
    QCOMPARE(m_simulation.spindle, 100);
    QCOMPARE(m_simulation.rapid, 100);
}

void tst_Overriding::heightsFromTheSettingsFileStayInRange_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<int>("minHeight");
    QTest::addColumn<int>("maxHeight");
    // The settings file may hold any number; none is cast out of its range.
    QTest::newRow("far above") << 1e30 << 300 << 300;
    QTest::newRow("far below") << -3e9 << -300 << -300;
    // NaN cannot be clamped, so each height falls back to a value of its own: -10 for the minimum
    // and 100 for the maximum.
    QTest::newRow("no number") << qQNaN() << -10 << 100;
    // The fraction is cut off and not rounded: 12.7 gives 12.
    QTest::newRow("within") << 12.7 << 12 << 12;
}

void tst_Overriding::heightsFromTheSettingsFileStayInRange()
{
    QFETCH(double, stored);
    QFETCH(int, minHeight);
    QFETCH(int, maxHeight);
    m_bench->settings.thcMinHeightValue.setValue(stored);
    m_bench->settings.thcMaxHeightValue.setValue(stored);
    Overriding *overriding = createOverriding();
    // Checked before it is used; the height exists even though the board from init() is no plasma
    // machine.
    QVERIFY(overriding->thcMinHeight());
    QCOMPARE(overriding->thcMinHeight()->value(), minHeight);
    QCOMPARE(overriding->thcMaxHeight()->value(), maxHeight);
}

QTEST_MAIN(tst_Overriding)
#include "tst_overriding.moc"
