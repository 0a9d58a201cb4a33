/*
 * Feeds program lines to the parser and checks the moves, modal state, dwell time and subprogram
 * events that come out. After parseLine(), moves().next() steps through the line's moves, each
 * given as the record before and the record after. Position, units and modes stay in the parser,
 * so a second helper call on the same parser continues the same program. Lengths and feeds come
 * out in millimetres, even for a program in inches.
 */
#include "gcode/gcodeparser.h"

#include "support/vectorstring.h"

#include <QtTest>

#include <cmath>
#include <vector>

namespace {

// previous() and current() belong to the move last stepped to, so both are copied before next() is
// called again.
struct Pair
{
    MotionRecord previous;
    MotionRecord current;
};

// Feeds the lines and returns the move pairs of the last one.
std::vector<Pair> movesOfLast(GcodeParser &parser, const QStringList &lines)
{
    std::vector<Pair> pairs;
    for (const QString &line : lines) {
        parser.parseLine(line);
        // Drops the moves of the line before. Earlier lines thus only set up the parser's state
        // for the last one.
        pairs.clear();
        while (parser.moves().next())
            pairs.push_back(Pair { parser.moves().previous(), parser.moves().current() });
    }
    return pairs;
}

// Writes each callback as text, so that one list comparison checks the number, order and arguments
// of the events. The first number of a call is its kind, 0 for M98 and 1 for G65.
class RecordingDelegate : public GcodeParser::SubprogramsDelegate
{
public:
    void subprogramLabel(int number) override { events << QStringLiteral("O%1").arg(number); }
    void subprogramReturn() override { events << QStringLiteral("M17"); }
    void subprogramCall(const SubprogramCall &call) override
    {
        events << QStringLiteral("call %1 %2 %3")
                      .arg(call.kind)
                      .arg(call.programNumber)
                      .arg(call.repeatCount);
    }

    QStringList events;
};

} // namespace

class TestGcodeParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstPairStartsAtTheOrigin();
    void unitsConvertWhenAMoveFinishes();
    void feedFollowsTheLinesUnits_data();
    void feedFollowsTheLinesUnits();
    void zOnlyFlag_data();
    void zOnlyFlag();
    void incrementalMoves();
    void modalStateIsSnapshotted();
    void offsetNumberPrefersD();
    void arcKeepsItsWords();
    void dwellIsSummedPerLine();
    void subprogramEventsReachTheDelegate();
    void severalMotionsOnOneLine();
    void undrawnMotionCodesMoveNothing();
};

void TestGcodeParser::firstPairStartsAtTheOrigin()
{
    GcodeParser parser;
    const auto pairs = movesOfLast(parser, { "G1 X1" });
    QCOMPARE(int(pairs.size()), 1);
    QCOMPARE(pairs[0].previous.xyz(), Vector3D(0, 0, 0));
    // X, Y and Z start at 0, but a rotary axis stays NaN until it is named.
    QVERIFY(std::isnan(pairs[0].previous.position()[3]));
    QVERIFY(std::isnan(pairs[0].current.position()[5]));
    QCOMPARE(pairs[0].current.state().motion(), int(GeometryLineState::Linear));
}

void TestGcodeParser::unitsConvertWhenAMoveFinishes()
{
    GcodeParser parser;
    // Switching to inches leaves the finished record alone: X2 stays 2 mm, while the new X1
    // becomes 25.4 mm.
    auto pairs = movesOfLast(parser, { "G1 X2", "G20", "X1 A1" });
    QCOMPARE(int(pairs.size()), 1);
    QCOMPARE(pairs[0].previous.xyz(), Vector3D(2, 0, 0));
    QCOMPARE(pairs[0].current.xyz(), Vector3D(25.4f, 0, 0));
    QCOMPARE(pairs[0].current.position()[3], 1.0f); // rotary stays in degrees
    QVERIFY(!pairs[0].current.state().isMetric());
    // The kept position is in inches: incremental 1 more reads 2 inches.
    pairs = movesOfLast(parser, { "G91 X1" });
    QCOMPARE(pairs[0].current.xyz(), Vector3D(50.8f, 0, 0));
}

void TestGcodeParser::feedFollowsTheLinesUnits_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<float>("feed");
    QTest::newRow("metric") << QStringList { "G1 X1 F10" } << 10.0f;
    // The units word of the same line decides, wherever it stands.
    QTest::newRow("G20 and F on one line") << QStringList { "G21 G1 X0", "G20 F10 X1" } << 254.0f;
    QTest::newRow("F before G20") << QStringList { "F10 G20 G1 X1" } << 254.0f;
    QTest::newRow("G21 and F after inches") << QStringList { "G20", "G21 F10 G1 X1" } << 10.0f;
    // Neither G20 nor F10 makes a move; both wait in the modal state, and the feed is 10 * 25.4 =
    // 254 when G1 comes.
    QTest::newRow("F on the next line") << QStringList { "G20", "F10", "G1 X1" } << 254.0f;
}

void TestGcodeParser::feedFollowsTheLinesUnits()
{
    QFETCH(QStringList, lines);
    QFETCH(float, feed);
    GcodeParser parser;
    const auto pairs = movesOfLast(parser, lines);
    QCOMPARE(int(pairs.size()), 1);
    QCOMPARE(pairs[0].current.state().feed(), feed);
}

void TestGcodeParser::zOnlyFlag_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("zOnly");
    QTest::newRow("rapid in Z") << QStringList { "G0 X0 Y0 Z0", "G0 Z5" } << true;
    // The flag follows the change in position and not the words: the second Z5 moves nothing.
    QTest::newRow("repeated, no change") << QStringList { "G0 Z5", "G0 Z5" } << false;
    QTest::newRow("feed in Z") << QStringList { "G1 Z-1" } << true;
    QTest::newRow("Z and X") << QStringList { "G1 Z-1 X1" } << false;
    // A goes from NaN to 1, which counts as a change beside Z.
    QTest::newRow("Z and A") << QStringList { "G1 Z-1 A1" } << false;
}

void TestGcodeParser::zOnlyFlag()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, zOnly);
    GcodeParser parser;
    const auto pairs = movesOfLast(parser, lines);
    QCOMPARE(bool(pairs.at(0).current.state().isZOnly()), zOnly);
}

// X adds up to 0 + 1 + 1 = 2. A has no known start, and NaN plus 5 stays NaN.
void TestGcodeParser::incrementalMoves()
{
    GcodeParser parser;
    const auto pairs = movesOfLast(parser, { "G91", "G1 X1 A5", "X1" });
    QCOMPARE(pairs.at(0).current.position()[0], 2.0f);
    QVERIFY(std::isnan(pairs.at(0).current.position()[3]));
    QVERIFY(!pairs.at(0).current.state().isAbsolute());
}

void TestGcodeParser::modalStateIsSnapshotted()
{
    GcodeParser parser;
    // The modes of the first line must reach the move on the second. M7 does not switch off the M8
    // before it, so both coolant flags are set.
    const auto pairs = movesOfLast(parser, { "G18 G42 M8 M7", "M3 S1000 G1 X10 F100" });
    const GeometryLineState &state = pairs.at(0).current.state();
    QCOMPARE(state.spindleDirection(), 2);
    QCOMPARE(state.spindleSpeed(), 1000.0f);
    QCOMPARE(state.feed(), 100.0f);
    QVERIFY(state.hasSpindleSpeed());
    QCOMPARE(state.plane(), 2);
    QCOMPARE(state.compensation(), 3);
    QVERIFY(state.isMist() && state.isFlood());
    QVERIFY(!state.hasOffsetNumber());

    // M9 and M5 already count for the move on their own line. The spindle direction is 1 when
    // stopped, where M3 gave 2.
    const auto after = movesOfLast(parser, { "M9 M5 G0 X0" });
    QVERIFY(!after.at(0).current.state().isMist());
    QCOMPARE(after.at(0).current.state().spindleDirection(), 1);
    QCOMPARE(after.at(0).current.state().motion(), int(GeometryLineState::Rapid));
}

// The offset number is taken from D if given, otherwise from T. Each case has its own parser, so
// D5 cannot carry over into the second.
void TestGcodeParser::offsetNumberPrefersD()
{
    GcodeParser withD;
    QCOMPARE(movesOfLast(withD, { "T3 D5 G1 X1" }).at(0).current.state().offsetNumber(), 5);
    GcodeParser toolOnly;
    const auto pairs = movesOfLast(toolOnly, { "T3 G1 X1" });
    QCOMPARE(pairs.at(0).current.state().offsetNumber(), 3);
    QVERIFY(pairs.at(0).current.state().hasOffsetNumber());
}

void TestGcodeParser::arcKeepsItsWords()
{
    GcodeParser parser;
    const auto pairs = movesOfLast(parser, { "G20", "G90.1 G2 X1 Y0 R0.5" });
    const ArcWords *arc = pairs.at(0).current.arcWords();
    QVERIFY(arc);
    QVERIFY(arc->isClockwise());
    QVERIFY(arc->isCenterAbsolute());
    // Index 3 is R: 0.5 inch * 25.4 = 12.7 mm. Words the line did not give stay NaN and not 0.
    QCOMPARE(arc->words()[3], 12.7f);
    QVERIFY(std::isnan(arc->words()[0]) && std::isnan(arc->words()[1]));
    // Direction and absolute centre travel with the arc words; the line state shows motion 0 and
    // no absolute centre, despite the G90.1.
    QCOMPARE(pairs.at(0).current.state().motion(), 0);
    QVERIFY(!pairs.at(0).current.state().isArcCenterAbsolute());

    const auto ccw = movesOfLast(parser, { "G3 X0 Y0 I-0.5" });
    QVERIFY(!ccw.at(0).current.arcWords()->isClockwise());
}

// The dwell time stays until a later line with words replaces it. P counts once for each G4, so G4
// G4 P1 gives 2 * 1 = 2, with nothing left of the earlier 2.5.
void TestGcodeParser::dwellIsSummedPerLine()
{
    GcodeParser parser;
    parser.parseLine(QStringLiteral("G4 P2.5"));
    QCOMPARE(parser.dwellTime(), 2.5);
    parser.parseLine(QStringLiteral(""));
    QCOMPARE(parser.dwellTime(), 2.5);
    parser.parseLine(QStringLiteral("G4 G4 P1"));
    QCOMPARE(parser.dwellTime(), 2.0);
    parser.parseLine(QStringLiteral("G1 X1"));
    QCOMPARE(parser.dwellTime(), 0.0);
    // An empty line yields no pair and keeps where the last line ended.
    parser.parseLine(QStringLiteral("(note)"));
    QVERIFY(!parser.moves().next());
    parser.parseLine(QStringLiteral("X2"));
    QVERIFY(parser.moves().next());
    // The move of G1 X1 was never fetched with next(), yet this one starts at X1, so the position
    // advances even when the moves are not read.
    QCOMPARE(parser.moves().previous().xyz(), Vector3D(1, 0, 0));
}

void TestGcodeParser::subprogramEventsReachTheDelegate()
{
    GcodeParser parser;
    RecordingDelegate delegate;
    parser.setDelegate(&delegate);
    for (const char *line :
        { "M98 P100 L3", "G65 P7", "M98 P1 L0", "O5 O6", "M17", "M98 P2.9 L2.9" })
        parser.parseLine(QString::fromLatin1(line));
    // Without L a call runs once, while L0 stays 0. Fractions are cut, so 2.9 becomes 2 for both P
    // and L, and two O words on one line give two labels.
    QCOMPARE(delegate.events,
        QStringList(
            { "call 0 100 3", "call 1 7 1", "call 0 1 0", "O5", "O6", "M17", "call 0 2 2" }));
}

void TestGcodeParser::severalMotionsOnOneLine()
{
    GcodeParser parser;
    // Each motion code makes its own move, so this line gives two pairs, the second starting where
    // the first ended.
    const auto pairs = movesOfLast(parser, { "G0 X1 G1" });
    QCOMPARE(int(pairs.size()), 2);
    QCOMPARE(pairs[1].previous.xyz(), Vector3D(1, 0, 0));
    QCOMPARE(pairs[1].current.state().motion(), int(GeometryLineState::Linear));
}

void TestGcodeParser::undrawnMotionCodesMoveNothing()
{
    GcodeParser parser;
    // The bare X6 stays under G81 and gives no pair. The position is left alone too: the G1 that
    // follows starts at the origin and not at X5 or X6.
    QCOMPARE(int(movesOfLast(parser, { "G81 X5 Z-1", "X6" }).size()), 0);
    const auto pairs = movesOfLast(parser, { "G1 X1" });
    QCOMPARE(pairs.at(0).previous.xyz(), Vector3D(0, 0, 0));
}

QTEST_GUILESS_MAIN(TestGcodeParser)
#include "tst_gcodeparser.moc"
