/*
 * Checks the time estimate of a program. Text goes through a reader into the parser, which hands
 * out one chunk at a time with motion blocks and dwells; the planner takes the chunks, looks ahead
 * over a window of blocks to find the speeds, and finish() gives the total in minutes. Some tests
 * skip the parser and feed the planner blocks or chunks made by hand. Expected times are compared
 * as text with a fixed number of digits. The tests on processor time and on the block limit run in
 * a child process, so that a hang or a runaway allocation stays there.
 */
#include "gcode/motionplanner.h"
#include "gcode/plannerparser.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"

#include "support/boundedchild.h"
#include "support/threadcpu.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The outcome of one walk. Both values stay 0 when the text could not be loaded.
struct Estimate
{
    double minutes = 0;
    int blocks = 0;
};

// Walks the program through a parser into the planner, as the estimate does.
Estimate estimate(const QString &program, MotionPlanner &planner)
{
    ProgramData data;
    // loadText returns true on failure.
    if (data.loadText(program))
        return {};
    ProgramDataReader reader(&data, nullptr);
    PlannerParser parser;
    // Sets the length of the pieces an arc is cut into, before any line is read.
    parser.arcInterpolator().setSegmentValue(0.1);
    parser.setSource(&reader);
    Estimate result;
    // A null chunk marks the end of the program. The chunk is used up before the next call asks
    // for another.
    while (const PlannerChunk *chunk = parser.nextChunk()) {
        result.blocks += int(chunk->blocks->allocated());
        planner.addChunk(*chunk);
    }
    // Called after the last chunk, because blocks near the end of the program get their final
    // speed only once it is known that nothing follows.
    result.minutes = planner.finish();
    return result;
}

// Uses a new planner, so the result is the time under default settings.
double minutesOf(const QString &program)
{
    MotionPlanner planner;
    return estimate(program, planner).minutes;
}

// Builds count moves of 1 mm in a straight line. The feed stands on the first line only and holds
// for the rest.
QString steps(int count)
{
    QString program = QStringLiteral("G1 X1 F1000\n");
    for (int x = 2; x <= count; ++x)
        program += QStringLiteral("G1 X%1\n").arg(x);
    return program;
}

// Four significant digits keep rounding noise out of the comparison.
QString fourDigits(double value) { return QString::number(value, 'g', 4); }

// A gentle curve of short blocks, where the speed depends on blocks far
// ahead, broken by a sharp corner every 997 blocks, with a feed that
// changes every 500 blocks.
PlannerBlock curveBlock(int i)
{
    // Walks a circle of radius 50 by 0.001 radian, so a block is about 0.05 mm long. Every 997th
    // point is lifted by 0.3, several times the length of a block, which makes the corner.
    const auto point = [](int n, float *p) {
        p[0] = float(50 * std::cos(n * 0.001));
        p[1] = float(50 * std::sin(n * 0.001));
        p[2] = n % 997 == 0 ? 0.3f : 0.0f;
    };
    // Six axes, zeroed so that those the curve does not use stay still.
    float start[6] = {};
    float target[6] = {};
    point(i, start);
    point(i + 1, target);
    PlannerBlock block = PlannerBlock::between(start, target);
    // Cycles through 2000, 4000, 6000 and 8000. Block 1200, for example, has 1200 / 500 = 2 and so
    // a feed of 6000.
    block.feed = 2000 + ((i / 500) % 4) * 2000;
    return block;
}

// Fast enough that stopping on the curve takes hundreds of blocks.
void setCurveRates(MotionPlanner &planner)
{
    const float rates[6] = { 20000, 20000, 20000, 20000, 20000, 20000 };
    planner.setMaxRates(rates);
}

// Takes the planner from the caller, whose window depth stays as set; only the rates are replaced.
double curveMinutes(MotionPlanner &planner, int count)
{
    setCurveRates(planner);
    for (int i = 0; i < count; ++i)
        planner.addBlock(curveBlock(i));
    return planner.finish();
}

} // namespace

class TestMotionPlanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timesPrograms_data();
    void timesPrograms();
    void zeroSettingsTakeTheDefaults();
    void copyKeepsTheSettingsAndStartsEmpty();
    void arcPiecesShareTheRotaryTravel_data();
    void arcPiecesShareTheRotaryTravel();
    void arcSettingsReachTheInterpolator_data();
    void arcSettingsReachTheInterpolator();
    void manyDwellsAddUpWithoutDrift();
    void everyWindowDepthKeepsItsTotal_data();
    void everyWindowDepthKeepsItsTotal();
    void deepWindowCostsNoMorePerBlock();
    void estimateStopsWhereItsBlocksAreSpent();
};

void TestMotionPlanner::timesPrograms_data()
{
    QTest::addColumn<QString>("program");
    // 0 stands for the default window.
    QTest::addColumn<int>("blockCount");
    QTest::addColumn<float>("spindleDelay");
    QTest::addColumn<QString>("minutes");
    // Durations come out in whole seconds: 0.1694 minutes is 10.16 s and gives 10000.
    QTest::addColumn<qint64>("ms");

    // 100 mm at 1000 mm/min is 0.1 minute. The remaining 0.0007 goes into speeding up and slowing
    // down.
    QTest::newRow("one move") << "G1 X100 F1000" << 0 << 0.0f << "0.1007" << qint64(6000);
    // The same time as the single move: a joint in a straight line costs nothing.
    QTest::newRow("straight on") << "G1 X50 F1000\nG1 X100" << 0 << 0.0f << "0.1007"
                                 << qint64(6000);
    // Reversing needs a full stop at X50, so the 0.0007 for starting and stopping is paid twice.
    // The right angle in the next row lies between the two cases.
    QTest::newRow("turning back") << "G1 X50 F1000\nG1 X0" << 0 << 0.0f << "0.1014" << qint64(6000);
    QTest::newRow("right angle") << "G1 X50 F1000\nG1 Y50" << 0 << 0.0f << "0.1011" << qint64(6000);
    QTest::newRow("hundred steps") << steps(100) << 0 << 0.0f << "0.1007" << qint64(6000);
    // With a window of one the planner cannot see the next block and must stop after each, which
    // costs two thirds more time over the same path.
    QTest::newRow("hundred steps, window of one")
        << steps(100) << 1 << 0.0f << "0.1694" << qint64(10000);
    // 1 mm takes one minute, so the least speed is 1 mm/min. Without such a floor a feed of 0
    // would mean an endless move.
    QTest::newRow("feed 0 runs at the least speed")
        << "G1 X1 F0" << 0 << 0.0f << "1" << qint64(60000);
    // The delay is in seconds: 2 s is 0.0333 minute on top of 0.1007.
    QTest::newRow("spindle start pays the delay")
        << "S1000 G1 X100 F1000" << 0 << 2.0f << "0.134" << qint64(8000);
    QTest::newRow("spindle S0 first pays nothing")
        << "S0 G1 X100 F1000" << 0 << 2.0f << "0.1007" << qint64(6000);
    // The rapid goes nowhere and adds no travel time, but the spindle start it carries must still
    // be paid for.
    QTest::newRow("spindle start on a rapid of no length")
        << "G0 X0 S1000\nG1 X100 F1000" << 0 << 2.0f << "0.1339" << qint64(8000);
    // Travel is rounded to whole motor steps. By default a step is 0.005 mm, so 0.0024 rounds to
    // none and takes no time, while 0.0025 in the next row rounds up to one.
    QTest::newRow("less than half a step") << "G1 X0.0024 F1000" << 0 << 0.0f << "0" << qint64(0);
    QTest::newRow("half a step rounds up")
        << "G1 X0.0025 F1000" << 0 << 0.0f << "0.0001179" << qint64(0);
    // P counts in seconds here: 10 / 60 = 0.1667 minute.
    QTest::newRow("dwell only") << "G4 P10" << 0 << 0.0f << "0.1667" << qint64(10000);
    // Two calls of 50 mm under G91 add up to the same 100 mm as the first row.
    QTest::newRow("called twice, relative")
        << "M98 P100 L2\nM30\nO100\nG91 G1 X50 F1000\nM17" << 0 << 0.0f << "0.1007" << qint64(6000);
    // Nothing is sent after the program's end, so nothing after it is timed.
    QTest::newRow("nothing after M30")
        << "G1 X100 F1000\nM30\nG1 X0\nG4 P60" << 0 << 0.0f << "0.1007" << qint64(6000);
    QTest::newRow("nothing after M2 in a body")
        << "M98 P1\nG4 P60\nM30\nO1\nG1 X100 F1000\nM2\nG1 X0\nM99" << 0 << 0.0f << "0.1007"
        << qint64(6000);
    // The header names the program: its lines are timed, the body's too.
    QTest::newRow("O line naming the program")
        << "%\nO1000 (MAIN)\nG1 X50 F1000\nM98 P2\nM30\nO2\nG91 G1 X50\nM99\n%" << 0 << 0.0f
        << "0.1007" << qint64(6000);
}

void TestMotionPlanner::timesPrograms()
{
    QFETCH(QString, program);
    QFETCH(int, blockCount);
    QFETCH(float, spindleDelay);
    QFETCH(QString, minutes);
    QFETCH(qint64, ms);

    MotionPlanner planner;
    planner.setBlockCount(blockCount);
    planner.setSpindleDelay(spindleDelay);
    const double total = estimate(program, planner).minutes;
    QCOMPARE(fourDigits(total), minutes);
    // The conversion gets the full value, not the text rounded to four digits.
    QCOMPARE(jobDurationMs(total), ms);
}

void TestMotionPlanner::zeroSettingsTakeTheDefaults()
{
    // Mixes rapids and feeds on linear and rotary axes, so that a default missing on one of them
    // would show in the total.
    const QString program = QStringLiteral("G0 X3 Y4\nG1 X10 Z-1 F800\nG1 Y20 A30\nG0 X0");
    const float zeros[6] = {};
    MotionPlanner planner;
    // A zero in any of these settings means "use the default" and must not reach a division.
    planner.setStepsPerUnit(zeros);
    planner.setMaxRates(zeros);
    planner.setAccelerations(zeros);
    planner.setJunctionDeviation(0);
    planner.setBlockCount(0);
    QCOMPARE(estimate(program, planner).minutes, minutesOf(program));

    const float slow[6] = { 100, 100, 100, 100, 100, 100 };
    MotionPlanner limited;
    limited.setMaxRates(slow);
    // Guards the comparison above: if the setters did nothing at all, it would pass too.
    QVERIFY2(
        estimate(program, limited).minutes > minutesOf(program) * 5, "a set rate limits the moves");
}

void TestMotionPlanner::copyKeepsTheSettingsAndStartsEmpty()
{
    MotionPlanner planner;
    planner.setBlockCount(1);
    planner.setFeedOverride(2);
    // Leaves about half a minute on the original, which the copy must not take over.
    estimate(QStringLiteral("G1 X500 F1000"), planner);

    MotionPlanner copy(planner);
    QCOMPARE(copy.totalMinutes(), 0.0);
    // Twice the programmed feed, and a stop after every block.
    QCOMPARE(fourDigits(estimate(steps(100).replace("F1000", "F500"), copy).minutes),
        QStringLiteral("0.1694"));
}

void TestMotionPlanner::arcPiecesShareTheRotaryTravel_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<float>("from");
    QTest::addColumn<float>("to");

    QTest::newRow("A from nothing") << "G2 X10 Y0 R5 A90" << 0.0f << 90.0f;
    // The first line turns A to 10, so the arc has to share out 100 - 10 = 90 degrees and not 100.
    QTest::newRow("A from 10") << "G0 A10\nG2 X10 Y0 R5 A100" << 10.0f << 100.0f;
    // Without rotary words the axis must stay at 0 on each piece.
    QTest::newRow("no rotary words") << "G2 X10 Y0 R5" << 0.0f << 0.0f;
}

void TestMotionPlanner::arcPiecesShareTheRotaryTravel()
{
    QFETCH(QString, program);
    QFETCH(float, from);
    QFETCH(float, to);

    ProgramData data;
    QVERIFY(!data.loadText(program));
    ProgramDataReader reader(&data, nullptr);
    PlannerParser parser;
    parser.arcInterpolator().setSegmentValue(0.1);
    parser.setSource(&reader);
    const PlannerChunk *chunk = nullptr;
    // Asks for one chunk per line and keeps the last, which is that of the arc. An earlier G0
    // chunk is passed over.
    for (int line = 0; line < data.lineCount(); ++line)
        chunk = parser.nextChunk();
    QVERIFY(chunk);

    // Half a circle of radius 5 at 0.1 mm a piece.
    const auto *blocks = chunk->blocks->firstChunk();
    // The arc is pi * 5 = 15.708 mm long. Cut at 0.1 that is 157.08, rounded up to 158 pieces so
    // that none is longer than the setting.
    QCOMPARE(blocks->used(), 158);
    const float share = (to - from) / 158;
    for (int i = 0; i < blocks->used(); ++i) {
        const PlannerBlock &block = blocks->records[i];
        // The first piece starts where the axis stood, and each later one where the piece before
        // it ended, so the travel has no gaps.
        QCOMPARE(block.start[3], i == 0 ? from : blocks->records[i - 1].target[3]);
        QVERIFY2(std::fabs(block.target[3] - block.start[3] - share) < 1e-4f,
            qPrintable(
                QStringLiteral("piece %1 turns %2").arg(i).arg(block.target[3] - block.start[3])));
    }
    // The last piece must land on the programmed angle, without the error that adding up 158
    // shares could leave.
    QCOMPARE(blocks->records[157].target[3], to);
}

void TestMotionPlanner::arcSettingsReachTheInterpolator_data()
{
    QTest::addColumn<QString>("program");
    // Holds millimetres or degrees, depending on the degrees column.
    QTest::addColumn<double>("segment");
    QTest::addColumn<bool>("degrees");
    QTest::addColumn<float>("ySign");
    QTest::addColumn<int>("pieces");
    // Index of the axis that the check at mid-arc reads: 1 is Y and 2 is Z.
    QTest::addColumn<int>("axis");
    QTest::addColumn<float>("middle");

    // Half a circle of radius 5 from (0, 0) to (10, 0), clockwise.
    const QString xy = QStringLiteral("G2 X10 Y0 R5");
    QTest::newRow("0.1 mm") << xy << 0.1 << false << 1.0f << 158 << 1 << 5.0f;
    // 15.708 mm at 1 mm a piece rounds up to 16.
    QTest::newRow("1 mm") << xy << 1.0 << false << 1.0f << 16 << 1 << 5.0f;
    // Half a turn is 180 degrees, and 180 / 5 = 36.
    QTest::newRow("5 degrees") << xy << 5.0 << true << 1.0f << 36 << 1 << 5.0f;
    // In the XZ plane the sign of Y decides which way round the arc goes.
    const QString xz = QStringLiteral("G18 G2 X10 Z0 R5");
    QTest::newRow("XZ") << xz << 5.0 << true << 1.0f << 35 << 2 << -5.0f;
    // Only the sign of Y differs from the row before. The ends of the arc stay put, but its middle
    // flips from Z = -5 to Z = 5.
    QTest::newRow("XZ, Y mirrored") << xz << 5.0 << true << -1.0f << 35 << 2 << 5.0f;
}

void TestMotionPlanner::arcSettingsReachTheInterpolator()
{
    QFETCH(QString, program);
    QFETCH(double, segment);
    QFETCH(bool, degrees);
    QFETCH(float, ySign);
    QFETCH(int, pieces);
    QFETCH(int, axis);
    QFETCH(float, middle);

    ProgramData data;
    QVERIFY(!data.loadText(program));
    ProgramDataReader reader(&data, nullptr);
    PlannerParser parser;
    // The settings go in before the source is set and the first chunk is drawn, since the arc is
    // cut when its line is read.
    parser.setArcSegment(segment);
    parser.setArcDegreeMode(degrees);
    parser.setAxisSigns(1, ySign, 1);
    parser.setSource(&reader);
    const PlannerChunk *chunk = parser.nextChunk();
    QVERIFY(chunk);

    const auto *blocks = chunk->blocks->firstChunk();
    QCOMPARE(blocks->used(), pieces);
    const PlannerBlock &half = blocks->records[pieces / 2];
    // With 35 pieces, number 17 starts slightly before the middle of the arc, so the height there
    // is a little short of 5. The tolerance of 0.05 leaves room for that.
    QVERIFY2(std::fabs(half.start[axis] - middle) < 0.05f,
        qPrintable(QString::number(half.start[axis])));
}

void TestMotionPlanner::manyDwellsAddUpWithoutDrift()
{
    MotionPlanner planner;
    // A chunk made by hand with a dwell and no motion, handed in again and again.
    PlannerChunk dwell;
    dwell.dwell = 0.01;
    for (int i = 0; i < 1000000; ++i)
        planner.addChunk(dwell);
    const qint64 ms = jobDurationMs(planner.finish());
    // A million dwells of 0.01 s are 10000 s, or 10000000 ms. The result comes in whole seconds,
    // so one second of difference is allowed.
    QVERIFY2(std::abs(ms - 10000000) <= 1000, qPrintable(QString::number(ms)));
}

void TestMotionPlanner::everyWindowDepthKeepsItsTotal_data()
{
    QTest::addColumn<int>("blockCount");
    QTest::addColumn<QString>("minutes");
    // The totals of a backward pass over the whole window, block by block.
    QTest::newRow("one") << 1 << "7.07903121396";
    // The deeper the window, the further ahead the planner can see room to slow down, and the less
    // time the same path takes: from 7.08 minutes at depth one to 0.44 at the deepest.
    QTest::newRow("two") << 2 << "2.27135448696";
    QTest::newRow("default") << 0 << "0.703927008026";
    QTest::newRow("64") << 64 << "0.442857510374";
    QTest::newRow("deepest") << MotionPlanner::MaxBlockCount << "0.437515537713";
}

void TestMotionPlanner::everyWindowDepthKeepsItsTotal()
{
    QFETCH(int, blockCount);
    QFETCH(QString, minutes);
    MotionPlanner planner;
    planner.setBlockCount(blockCount);
    // Twelve digits, so that a pass which stops too early shows even when it changes few blocks.
    QCOMPARE(QString::number(curveMinutes(planner, 20000), 'g', 12), minutes);
}

void TestMotionPlanner::deepWindowCostsNoMorePerBlock()
{
    // Timing a block passes backward through the window only until the
    // speeds come out as the last pass left them: here about 50 blocks per
    // block added, in the deepest window as in one a sixteenth as deep, where
    // any pass over the whole window would cost sixteen times as much. The
    // two planners take the same blocks in turns, a batch each, in one child,
    // and each batch's processor time is read: the rule is their ratio, so a
    // slow or busy machine weighs on both alike. The child's processor cap
    // only ends a hang.
    constexpr int shallowerDepth = MotionPlanner::MaxBlockCount / 16;
    constexpr int batch = 4000;
    // An odd number, so that the median is a single measured ratio.
    constexpr int rounds = 15;
    // The lambda captures nothing; the constants above can be used in it because they are
    // constexpr.
    const support::ChildResult result = support::runInChild(
        []() -> QString {
            MotionPlanner deep;
            MotionPlanner shallower;
            deep.setBlockCount(MotionPlanner::MaxBlockCount);
            shallower.setBlockCount(shallowerDepth);
            setCurveRates(deep);
            setCurveRates(shallower);
            // Both windows full before any batch counts.
            const int warmUp = MotionPlanner::MaxBlockCount;
            // Computed beforehand, so that the sines and cosines of curveBlock do not count as
            // planner time.
            std::vector<PlannerBlock> blocks;
            for (int i = 0; i < warmUp + rounds * batch; ++i)
                blocks.push_back(curveBlock(i));
            for (int i = 0; i < warmUp; ++i) {
                deep.addBlock(blocks[size_t(i)]);
                shallower.addBlock(blocks[size_t(i)]);
            }
            // Reads the processor time of this thread before and after one batch. Only addBlock
            // runs in between.
            const auto cpuOfBatch = [&blocks](MotionPlanner &planner, int first) {
                const double start = support::threadCpuSeconds();
                for (int i = first; i < first + batch; ++i)
                    planner.addBlock(blocks[size_t(i)]);
                return support::threadCpuSeconds() - start;
            };
            std::vector<double> ratios;
            for (int round = 0; round < rounds; ++round) {
                // Continues where the last batch ended, so both planners see one unbroken curve.
                // With 4000 blocks a batch, round 2 starts 8000 blocks after the warm-up.
                const int first = warmUp + round * batch;
                // Either goes first in turn, so that neither always finds
                // the caches as the other left them.
                double deepCpu = 0;
                double shallowerCpu = 0;
                if (round % 2) {
                    shallowerCpu = cpuOfBatch(shallower, first);
                    deepCpu = cpuOfBatch(deep, first);
                } else {
                    deepCpu = cpuOfBatch(deep, first);
                    shallowerCpu = cpuOfBatch(shallower, first);
                }
                ratios.push_back(deepCpu / shallowerCpu);
            }
            // Sorted to take the median: of 15 ratios it is the one at index 7, so a few disturbed
            // batches cannot move the result far.
            std::sort(ratios.begin(), ratios.end());
            return QString::number(ratios[ratios.size() / 2]);
        },
        600);
    QVERIFY(result.finished);
    // Tells text that is not a number apart from a true 0, which would otherwise pass as a ratio
    // below 2.
    bool number = false;
    const double ratio = result.text.toDouble(&number);
    // Equal work gives a ratio near 1 and a pass over the whole window one near 16. A limit of 2
    // leaves room for noise and still catches the latter.
    QVERIFY2(number && ratio < 2,
        qPrintable(QStringLiteral("processor time per block at depth %1 over that at depth %2 "
                                  "(the median of %3 batches of %4 blocks): %5")
                       .arg(MotionPlanner::MaxBlockCount)
                       .arg(shallowerDepth)
                       .arg(rounds)
                       .arg(batch)
                       .arg(result.text)));
}

void TestMotionPlanner::estimateStopsWhereItsBlocksAreSpent()
{
    // Two billion calls would run for hours or fill the memory if the limit failed, hence the
    // child process.
    const support::ChildResult result = support::runInChild([]() -> QString {
        ProgramData data;
        // A failed load returns an empty text, which cannot match the expected answer.
        if (data.loadText(QStringLiteral("O1\nG91 G1 X1\nM17\nM98 P1 L2000000000\nM30")))
            return QString();
        ProgramDataReader reader(&data, nullptr);
        PlannerParser parser;
        parser.setSource(&reader);
        // The limit belongs to the program parser inside, which counts pieces over the calls
        // together.
        parser.programParser().setMaxPieces(100000);
        MotionPlanner planner;
        qint64 blocks = 0;
        // Ends when the limit is spent, long before the calls run out: nextChunk then returns
        // null, just as at a normal end, and only error() tells the two apart.
        while (const PlannerChunk *chunk = parser.nextChunk()) {
            blocks += chunk->blocks->allocated();
            planner.addChunk(*chunk);
        }
        planner.finish();
        return QString::number(blocks) + QLatin1Char('\n') + parser.programParser().error();
    });
    QVERIFY(result.finished);
    QCOMPARE(
        result.text, QStringLiteral("100000\nProgram needs more than 100000 pieces at line 2"));
    QVERIFY2(result.peakKb < 512 * 1024, qPrintable(QString::number(result.peakKb)));
}

QTEST_GUILESS_MAIN(TestMotionPlanner)
#include "tst_motionplanner.moc"
