/*
 * Checks how a "[GC:...]" reply of the controller is read into tool, feed, spindle speed,
 * coordinate system, radius compensation, units and distance mode, and how those modes are used
 * afterwards. parse takes over the words it recognises and signals the fields that changed; reset
 * returns to the defaults by the same rule. inMillimetres depends on an earlier parse: it puts
 * G21, and G90 where positions need it, before lines written in millimetres and then restores the
 * modes the controller had.
 */
#include "controller/cncparserstate.h"

#include <QSignalSpy>
#include <QtTest>

using controller::CncParserState;
using controller::RadiusCorrectionMode;

// Lets the enum be stored in a QVariant, which the test table columns and QFETCH need. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(controller::RadiusCorrectionMode)

namespace {

// Moves tool, feed, spindle speed and coordinate system off their defaults. It has no G40, G41 or
// G42, so radius compensation keeps its default.
const QString sampleReply = QStringLiteral("[GC:G1 G55 G17 G21 G90 G94 M3 M8 T2 F1500 S12000]");

// The five change signals of a state, spied on together.
struct Spies
{
    // The spies count from their creation on, so the place where a test creates this object
    // decides which parse or reset is counted.
    explicit Spies(CncParserState *state)
        : tool(state, &CncParserState::toolChanged)
        , feed(state, &CncParserState::feedChanged)
        , spindleSpeed(state, &CncParserState::spindleSpeedChanged)
        , coordSystem(state, &CncParserState::coordSystemChanged)
        , radiusCorrection(state, &CncParserState::radiusCorrectionChanged)
    { }

    QList<int> counts() const
    {
        // The order here is the one the expected lists use: tool, feed, spindle speed, coordinate
        // system, radius compensation.
        return { tool.count(), feed.count(), spindleSpeed.count(), coordSystem.count(),
            radiusCorrection.count() };
    }

    QSignalSpy tool, feed, spindleSpeed, coordSystem, radiusCorrection;
};

} // namespace

class TestCncParserState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sampleReplySetsItsFields();
    void onlyChangedFieldsSignal();
    void wordsAreReadExactly_data();
    void wordsAreReadExactly();
    void modalStateIsRead_data();
    void modalStateIsRead();
    void resetGoesBackToDefaults();
    void linesInMillimetres_data();
    void linesInMillimetres();
};

void TestCncParserState::sampleReplySetsItsFields()
{
    CncParserState state;
    Spies spies(&state);
    state.parse(sampleReply);
    QCOMPARE(state.tool(), 2);
    QCOMPARE(state.feed(), 1500);
    QCOMPARE(state.spindleSpeed(), 12000.0);
    QCOMPARE(state.coordSystem(), QStringLiteral("G55"));
    QCOMPARE(state.radiusCorrection(), RadiusCorrectionMode::G40);
    // Radius compensation was G40 before and after, so it sends no signal.
    QCOMPARE(spies.counts(), (QList<int> { 1, 1, 1, 1, 0 }));
}

void TestCncParserState::onlyChangedFieldsSignal()
{
    CncParserState state;
    state.parse(sampleReply);
    Spies spies(&state);
    // G41 is the only real change. The spindle speed differs by 0.00000001, a relative difference
    // of about 8e-13, which counts as equal and must not signal.
    state.parse(QStringLiteral("[GC:G1 G55 G17 G21 G90 G94 G41 M3 M8 T2 F1500 S12000.00000001]"));
    QCOMPARE(state.radiusCorrection(), RadiusCorrectionMode::G41);
    QCOMPARE(spies.counts(), (QList<int> { 0, 0, 0, 0, 1 }));
}

void TestCncParserState::wordsAreReadExactly_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("feed");
    QTest::addColumn<double>("spindleSpeed");
    QTest::addColumn<RadiusCorrectionMode>("radiusCorrection");
    // The feed is a whole number, so 250.5 is cut to 250. The spindle speed keeps its fraction, as
    // the next row shows.
    QTest::newRow("fractional feed")
        << "[GC:G0 G54 F250.5]" << 0 << 250 << 0.0 << RadiusCorrectionMode::G40;
    QTest::newRow("last S word counts")
        << "[GC:G0 G54 S100 S2500.5]" << 0 << 0 << 2500.5 << RadiusCorrectionMode::G40;
    QTest::newRow("right compensation")
        << "[GC:G0 G54 G42 T12]" << 12 << 0 << 0.0 << RadiusCorrectionMode::G42;
    // A word must match as a whole: "AT5" has a letter before the T and "T7X" one after the
    // number, so the tool stays 0.
    QTest::newRow("T inside a word is no tool")
        << "[GC:G0 G54 AT5 T7X]" << 0 << 0 << 0.0 << RadiusCorrectionMode::G40;
    // "G410" begins with G41, so a comparison by prefix would switch compensation on here.
    QTest::newRow("G43 is no compensation")
        << "[GC:G0 G54 G43 G410]" << 0 << 0 << 0.0 << RadiusCorrectionMode::G40;
}

void TestCncParserState::wordsAreReadExactly()
{
    QFETCH(QString, line);
    QFETCH(int, tool);
    QFETCH(int, feed);
    QFETCH(double, spindleSpeed);
    QFETCH(RadiusCorrectionMode, radiusCorrection);
    CncParserState state;
    state.parse(line);
    QCOMPARE(state.tool(), tool);
    QCOMPARE(state.feed(), feed);
    QCOMPARE(state.spindleSpeed(), spindleSpeed);
    QCOMPARE(state.radiusCorrection(), radiusCorrection);
    QCOMPARE(state.coordSystem(), QStringLiteral("G54"));
}

void TestCncParserState::modalStateIsRead_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("metric");
    QTest::addColumn<bool>("absolute");
    QTest::newRow("inches, relative") << "[GC:G0 G54 G17 G20 G91 G94]" << true << false << false;
    QTest::newRow("arc centres' mode is not the distance mode")
        << "[GC:G0 G54 G17 G21 G91.1 G90 G94]" << true << true << true;
    // Without G20 or G21 the units stay at their metric default and the state is not known,
    // although G91 has been read.
    QTest::newRow("without units the state is not known")
        << "[GC:G0 G54 G17 G91 G94]" << false << true << false;
}

void TestCncParserState::modalStateIsRead()
{
    QFETCH(QString, line);
    QFETCH(bool, known);
    QFETCH(bool, metric);
    QFETCH(bool, absolute);
    CncParserState state;
    // A fresh object has defaults but no reply behind them, so its modes do not count as known.
    QVERIFY(!state.isModalKnown());
    state.parse(line);
    QCOMPARE(state.isModalKnown(), known);
    QCOMPARE(state.isMetric(), metric);
    QCOMPARE(state.isAbsolute(), absolute);
}

void TestCncParserState::resetGoesBackToDefaults()
{
    CncParserState state;
    // Every field is moved off its default, so the reset below has to send each of the five
    // signals once.
    state.parse(QStringLiteral("[GC:G1 G56 G42 T3 F100 S200]"));
    Spies spies(&state);
    state.reset();
    QCOMPARE(state.tool(), 0);
    QCOMPARE(state.feed(), 0);
    QCOMPARE(state.spindleSpeed(), 0.0);
    // The default coordinate system is an empty string, not G54.
    QCOMPARE(state.coordSystem(), QString());
    QCOMPARE(state.radiusCorrection(), RadiusCorrectionMode::G40);
    QCOMPARE(spies.counts(), (QList<int> { 1, 1, 1, 1, 1 }));
}

void TestCncParserState::linesInMillimetres_data()
{
    QTest::addColumn<QString>("modes");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");
    const QStringList offset { "G10 L2 P1 X1Y2Z3" };
    // G21 is stated even if the controller is in millimetres already. Nothing was changed by it,
    // so nothing is added at the end.
    QTest::newRow("millimetres: stated in front")
        << "G21 G90" << offset << QStringList { "G21", "G10 L2 P1 X1Y2Z3" };
    QTest::newRow("inches: put back after")
        << "G20 G90" << offset << QStringList { "G21", "G10 L2 P1 X1Y2Z3", "G20" };
    // G0Z5 depends on the distance mode, so G90 joins G21 in front. The units were metric before,
    // so G91 alone is put back.
    QTest::newRow("a move in relative mode")
        << "G21 G91" << QStringList { "G0Z5" } << QStringList { "G21G90", "G0Z5", "G91" };
    QTest::newRow("a move in inches and relative mode")
        << "G20 G91" << QStringList { "G0Z5" } << QStringList { "G21G90", "G0Z5", "G20G91" };
    QTest::newRow("a probe move reads the distance mode")
        << "G21 G91" << QStringList { "G38.2Z-10F100" }
        << QStringList { "G21G90", "G38.2Z-10F100", "G91" };
    // G10 sets an offset whatever the distance mode is, so no G90 is added and G91 remains in
    // force without being restated.
    QTest::newRow("a setting reads no distance mode")
        << "G20 G91" << QStringList { "G10 L20 P1 X12" }
        << QStringList { "G21", "G10 L20 P1 X12", "G20" };
    QTest::newRow("nor does a move to a machine position")
        << "G21 G91" << QStringList { "G53G0Z-5" } << QStringList { "G21", "G53G0Z-5" };
    // The lines state both modes themselves before the first axis word, so nothing goes in front.
    // The controller was in inches, so G20 still has to follow; G90 was its mode already.
    QTest::newRow("stated before the first axis word")
        << "G20 G90" << QStringList { "G21G90", "G53G0Z0" }
        << QStringList { "G21G90", "G53G0Z0", "G20" };
    // The start-line set-up ends with the modes of the program's line.
    QTest::newRow("the lines' own closing modes stay")
        << "G20 G91" << QStringList { "G0X1", "G21 G90 G1 F500" }
        << QStringList { "G21G90", "G0X1", "G21 G90 G1 F500" };
    // A homing runs the controller's start-up lines, which may set inches or
    // relative distances: both go back to what they were before it.
    QTest::newRow("stated again after a homing")
        << "G20 G90" << QStringList { "T3", "$H", "G55", "G10 L2 P2 X1" }
        << QStringList { "T3", "$H", "G21", "G55", "G10 L2 P2 X1", "G20G90" };
    // Words in parentheses do not count: the modes still go in front, and G20 still comes back at
    // the end.
    QTest::newRow("a comment states nothing") << "G20 G90" << QStringList { "G0 X1 (G21 G90)" }
                                              << QStringList { "G21G90", "G0 X1 (G21 G90)", "G20" };
    // The modes in a $J line hold for that jog alone, so the line passes without anything before
    // or after it.
    QTest::newRow("a jog line's units are its own")
        << "G20 G91" << QStringList { "$J=G21G91X1F100" } << QStringList { "$J=G21G91X1F100" };
}

// Lines composed from millimetre values state G21, and G90 for positions,
// and leave the controller's own units and distance mode behind them.
void TestCncParserState::linesInMillimetres()
{
    QFETCH(QString, modes);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    CncParserState state;
    state.parse(QStringLiteral("[GC:G0 G54 G17 %1 G94 M5 M9 T0 F0 S0]").arg(modes));
    // The modes have to be known for the lines to end in the right ones, so a row whose reply did
    // not provide them stops here.
    QVERIFY(state.isModalKnown());
    // In the homing row G21 comes after $H, since homing may change the units. The closing line
    // there is "G20G90" although no line reads the distance mode, because homing may have changed
    // that as well.
    QCOMPARE(state.inMillimetres(lines), expected);
}

QTEST_GUILESS_MAIN(TestCncParserState)
#include "tst_cncparserstate.moc"
