/*
 * Tests GcodeViewParse, which turns a program into a GCodeModel: the tool path as pieces, an index
 * from lines to pieces, the bounds, and the reason for an early stop. The helper parse loads the
 * text, sets up the view from an Options and returns the model, which the tests read after the
 * program and its reader are gone. The same program can be parsed for a plain, a rotary or a lathe
 * view, which cut the path into different numbers of pieces. Further tests give limits, very large
 * numbers and endless repeats, and the last one compares pieces with recorded digests.
 */
#include "gcode/gcodemodel.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"

#include "support/boundedchild.h"
#include "support/messagelog.h"
#include "support/vectorstring.h"
#include "util/threadtask.h"

#include <QtTest>

#include <cmath>
#include <memory>
#include <utility>

using Ints = QVector<int>;

namespace {

struct Options
{
    int mode = GcodeViewParse::Plain;
    // With 0 the pieces are cut as for a step of 0.1: a half circle of radius 5 is 15.71 long and
    // gives 158 pieces.
    double arcStep = 0;
    // When set, arcStep is an angle in degrees instead of a length.
    bool degrees = false;
    // -1 takes the lathe's turn from feed and spindle speed; 3 takes it from the travel of the A
    // axis.
    int latheAxis = -1;
    qint64 maxPieces = PieceBudget::DefaultLimit;
    qint64 maxRepeatedLines = GcodeProgramParser::DefaultMaxRepeatedLines;
};

// Gives a null pointer when the text does not load. All settings have to be made before
// view.parse, which does the whole walk in one call.
std::unique_ptr<GCodeModel> parse(
    const QString &program, const Options &options = {}, AsyncTask *task = nullptr)
{
    ProgramData data;
    if (data.loadText(program))
        return nullptr;
    ProgramDataReader reader(&data, task);
    GcodeViewParse view;
    view.setMode(options.mode);
    view.setAxisSigns(1, 1, 1);
    view.setArcSegment(options.arcStep, options.degrees);
    view.setRotaryAxisVector(1, 0, 0);
    view.setLatheAxis(options.latheAxis);
    view.setMaxPieces(options.maxPieces);
    view.setMaxRepeatedLines(options.maxRepeatedLines);
    // The caller owns the model that view.parse returns, so it goes straight into a unique_ptr. It
    // must not refer to data or reader, which end with this function.
    return std::unique_ptr<GCodeModel>(view.parse(&reader));
}

// The reference points into the model, so the model has to be kept in a variable for as long as
// the lines are used.
const GeometryLines &linesOf(const std::unique_ptr<GCodeModel> &model)
{
    return model->geometry()->lines();
}

// Whether the path runs through the point (within the tolerance of
// LineSegment::containsPoint).
bool passesThrough(const GeometryLines &lines, const Vector3D &point)
{
    for (int i = 0; i < lines.count(); ++i) {
        if (lines.piece(i).containsPoint(point))
            return true;
    }
    return false;
}

} // namespace

class TestGcodeViewParse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void arcs_data();
    void arcs();
    void arcTooSmallForItsEndsIsRefused();
    void helixDescendsEvenly();
    void arcPiecesCarryTheArcState();
    void rotaryViewTurnsInFiveDegreeSteps_data();
    void rotaryViewTurnsInFiveDegreeSteps();
    void latheViewTurnsThePart_data();
    void latheViewTurnsThePart();
    void everyLineGetsAnIndexEntry();
    void walkedProgramEndsWhereItsCallsLeaveIt();
    void boundsAndAxisUsage();
    void pathEndsWhereTheMachineDoes_data();
    void pathEndsWhereTheMachineDoes();
    void cancelledParseStopsEarly();
    void hostileNumbersStayBounded_data();
    void hostileNumbersStayBounded();
    void walkStoppedEarlySaysWhere_data();
    void walkStoppedEarlySaysWhere();
    void piecesOfAWholeProgramAreBounded_data();
    void piecesOfAWholeProgramAreBounded();
    void piecesReadAsTheyWereBuilt_data();
    void piecesReadAsTheyWereBuilt();
};

void TestGcodeViewParse::arcs_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<double>("step");
    QTest::addColumn<bool>("degrees");
    // Counts the arc's pieces alone; the moves that lead to its start are taken off in the test.
    QTest::addColumn<int>("pieces");
    QTest::addColumn<Vector3D>("passesThrough");
    const Vector3D origin(0, 0, 0);
    // Going clockwise from X0 to X10 the arc bulges toward +Y and passes (5, 5); the
    // counter-clockwise one below passes (5, -5).
    QTest::newRow("clockwise half circle by radius")
        << "G2 X10 Y0 R5" << 0.0 << false << 158 << Vector3D(5, 5, 0);
    QTest::newRow("counter-clockwise half circle by radius")
        << "G3 X10 Y0 R5" << 0.0 << false << 158 << Vector3D(5, -5, 0);
    // The ends are 10 apart and need a radius of 5. Being 0.0005 short is accepted, whereas R4 is
    // refused in arcTooSmallForItsEndsIsRefused.
    QTest::newRow("radius a little short, within tolerance")
        << "G2 X10 Y0 R4.9995" << 0.0 << false << 158 << Vector3D(5, 4.9995f, 0);
    // The path takes 270 degrees around (5, 0), a length of 23.56, hence 236 pieces. With a
    // positive radius it would take the 90 degrees around (10, -5) and miss the origin.
    QTest::newRow("negative radius takes the longer way")
        << "G0 X5 Y-5\nG2 X10 Y0 R-5" << 0.0 << false << 236 << Vector3D(0, 0, 0);
    // The end equals the start, which with a centre given means a whole turn: 31.42 / 0.1 gives
    // 315 pieces. The point checked lies opposite the start.
    QTest::newRow("full circle") << "G2 X0 Y0 I5 J0" << 0.0 << false << 315 << Vector3D(10, 0, 0);
    // A quarter of radius 10 is 15.71 long, so a step of 0.1 gives 158 pieces. The point checked
    // is the middle of the arc, 10 * 0.70710678 on both axes.
    QTest::newRow("quarter of radius 10")
        << "G0 X10\nG3 X0 Y10 I-10" << 0.1 << false << 158 << Vector3D(7.0710678f, 7.0710678f, 0);
    // The step is an angle here: 90 / 10 = 9 pieces, whatever the radius.
    QTest::newRow("quarter in 10 degree steps")
        << "G0 X10\nG3 X0 Y10 I-10" << 10.0 << true << 9 << Vector3D(0, 10, 0);
    // G90.1 makes I0 J0 the centre itself and not an offset from the start at X10. A length of
    // 15.71 with a step of 1 rounds up to 16.
    QTest::newRow("absolute centre")
        << "G0 X10\nG90.1 G3 X0 Y10 I0 J0" << 1.0 << false << 16 << Vector3D(0, 10, 0);
    // The centre coincides with both ends, so there is no path and no piece; the test then skips
    // the point check.
    QTest::newRow("radius 0") << "G2 X0 Y0 I0 J0" << 0.0 << false << 0 << origin;
    QTest::newRow("ZX plane") << "G18 G2 X10 Z0 R5" << 0.0 << false << 158 << Vector3D(5, 0, -5);
}

void TestGcodeViewParse::arcs()
{
    QFETCH(QString, program);
    QFETCH(double, step);
    QFETCH(bool, degrees);
    QFETCH(int, pieces);
    QFETCH(Vector3D, passesThrough);
    Options options;
    options.arcStep = step;
    options.degrees = degrees;
    const auto model = parse(program, options);
    const GeometryLines &lines = linesOf(model);
    // Each line before the arc gives one piece, and the arc stands on the last line without a
    // newline after it, so the newlines count the leading moves.
    const int moves = program.count(QLatin1Char('\n'));
    QCOMPARE(lines.count() - moves, pieces);
    // The local variable has the helper's name and hides it, hence the scope operator.
    if (pieces > 0)
        QVERIFY2(::passesThrough(lines, passesThrough), passesThrough.toString().c_str());
    // Piece number moves is the first of the arc. From the second one on, each has to begin where
    // the one before ended, so the arc has no gaps.
    for (int i = 1 + moves; i < lines.count(); ++i)
        QCOMPARE(lines.start(i), lines.end(i - 1));
}

void TestGcodeViewParse::arcTooSmallForItsEndsIsRefused()
{
    support::MessageLog log;
    // The ends are 10 apart, which needs a radius of at least 5.
    const auto model = parse(QStringLiteral("G2 X10 Y0 R4\nG1 X20"));
    QCOMPARE(log.warnings(),
        QStringList { "Error computing arc radius: distance between points is too large for "
                      "radius 4" });
    // No arc, but the parse goes on.
    QCOMPARE(linesOf(model).count(), 1);
    // The path goes on from the refused arc's end, X10, as if the move had been made without being
    // drawn.
    QCOMPARE(linesOf(model).start(0), Vector3D(10, 0, 0));
}

void TestGcodeViewParse::helixDescendsEvenly()
{
    // X0 Y0 is the starting point again, so this is a full circle of radius 5 with 315 pieces, the
    // same number as without the Z travel.
    const auto model = parse(QStringLiteral("G2 X0 Y0 Z-1 I5"));
    const GeometryLines &lines = linesOf(model);
    QCOMPARE(lines.count(), 315);
    // Piece i ends at Z -(i + 1) / 315, so the first goes down by 1/315 and the last ends at Z-1.
    // The sum with the expected depth is therefore close to 0.
    for (int i = 0; i < lines.count(); ++i)
        QVERIFY(qAbs(lines.end(i)[2] + float(i + 1) / 315) < 1e-5f);
}

void TestGcodeViewParse::arcPiecesCarryTheArcState()
{
    const auto model = parse(QStringLiteral("G1 X0 A5 F300\nG90.1 G3 X-10 Y0 I-5 J0 A7"));
    const GeometryLines &lines = linesOf(model);
    QVERIFY(lines.count() > 2);
    // Piece 0 is the straight move, so piece 2 lies inside the arc and is not its first one. It
    // has the feed set on the line before.
    const GeometryLineState &state = lines.state(2);
    QCOMPARE(state.motion(), int(GeometryLineState::ArcCcw));
    QVERIFY(state.isArcCenterAbsolute());
    QCOMPARE(state.feed(), 300.0f);
    // The rotary ends are those of the whole arc, 5 and 7, and not the share of the turn that
    // falls to this piece.
    QCOMPARE(lines.startRotary(2)[0], 5.0f);
    QCOMPARE(lines.endRotary(2)[0], 7.0f);
    QCOMPARE(lines.state(0).motion(), int(GeometryLineState::Linear));
}

void TestGcodeViewParse::rotaryViewTurnsInFiveDegreeSteps_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<Vector3D>("end");
    // 90 degrees in steps of 5 give 18 pieces even though the point does not move; a turn below
    // one step, as in the next row, still gives one piece.
    QTest::newRow("A90 in place") << "G1 A90" << 18 << Vector3D(0, 0, 0);
    QTest::newRow("A3 is one piece") << "G1 A3" << 1 << Vector3D(0, 0, 0);
    // A point off the axis turns by minus its A travel.
    QTest::newRow("A90 off the axis") << "G0 Y10\nG1 A90" << 19 << Vector3D(0, 0, -10);
    // Without a turn the view draws a straight move as one piece, like the plain view.
    QTest::newRow("no turn") << "G1 X5" << 1 << Vector3D(5, 0, 0);
}

void TestGcodeViewParse::rotaryViewTurnsInFiveDegreeSteps()
{
    QFETCH(QString, program);
    QFETCH(int, pieces);
    QFETCH(Vector3D, end);
    Options options;
    options.mode = GcodeViewParse::Rotary;
    const auto model = parse(program, options);
    // The rotary view builds a geometry of its own type; the lines are read from it in the same
    // way.
    QVERIFY(qobject_cast<RotaryGeometry *>(model->geometry()));
    const GeometryLines &lines = linesOf(model);
    QCOMPARE(lines.count(), pieces);
    const Vector3D &last = lines.end(pieces - 1);
    // Turning the point leaves small rounding errors, so the distance to the expected end is
    // bounded instead of comparing coordinates.
    QVERIFY2(std::hypot(last[0] - end[0], last[1] - end[1], last[2] - end[2]) < 1e-4f,
        last.toString().c_str());
}

void TestGcodeViewParse::latheViewTurnsThePart_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("latheAxis");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<float>("firstTurn");
    QTest::addColumn<float>("factor");
    // 10 mm at 100 mm/min take 0.1 min, which at 1000 turns a minute is 100 turns or 36000
    // degrees. Cut into 720 pieces that is 50 degrees each, held as an angle of 10 with a factor
    // of 5.
    QTest::newRow("turns from feed and speed")
        << "M3 S1000\nG1 X10 F100" << -1 << 720 << 10.0f << 5.0f;
    QTest::newRow("rapid does not turn") << "G0 X10" << -1 << 1 << 0.0f << 0.0f;
    // No turn at all, or no measure of it: one piece that does not turn.
    QTest::newRow("spindle speed 0") << "S0\nG1 X10 F100" << -1 << 1 << 0.0f << 0.0f;
    QTest::newRow("feed 0") << "S1000\nG1 X10" << -1 << 1 << 0.0f << 0.0f;
    // The A travel is the turn: 720 degrees make 72 pieces of 10 degrees with a factor of 1. No
    // spindle speed is needed.
    QTest::newRow("turns from the lathe axis") << "G1 X10 A720 F100" << 3 << 72 << 10.0f << 1.0f;
    // With a lathe axis chosen, a move that leaves this axis alone does not turn the part, so it
    // stays one piece.
    QTest::newRow("lathe axis unchanged") << "G1 X10 F100" << 3 << 1 << 0.0f << 0.0f;
}

void TestGcodeViewParse::latheViewTurnsThePart()
{
    QFETCH(QString, program);
    QFETCH(int, latheAxis);
    QFETCH(int, pieces);
    QFETCH(float, firstTurn);
    QFETCH(float, factor);
    Options options;
    options.mode = GcodeViewParse::Lathe;
    options.latheAxis = latheAxis;
    const auto model = parse(program, options);
    auto *lathe = qobject_cast<LatheGeometry *>(model->geometry());
    QVERIFY(lathe);
    QCOMPARE(lathe->lines().count(), pieces);
    // Angles run parallel to the pieces, one for each.
    QCOMPARE(lathe->turnAngles().count(), pieces);
    QCOMPARE(lathe->angleRange(0).second, firstTurn);
    QCOMPARE(lathe->pieceFactors()[0], factor);
    // Angles are kept within one turn, however many turns the move makes, and coordinates must
    // stay finite even where feed or speed is 0.
    for (int i = 0; i < pieces; ++i) {
        QVERIFY(lathe->turnAngles()[i] >= 0 && lathe->turnAngles()[i] < 360);
        QVERIFY(std::isfinite(lathe->lines().end(i)[0]));
    }
}

void TestGcodeViewParse::everyLineGetsAnIndexEntry()
{
    const auto model
        = parse(QStringLiteral("(start)\nG1 X1\nM98 P1\nM30\nO1\nG1 X2\nG1 X3\nM17\nG1 X9"));
    QCOMPARE(model->lineIndex().count(), 9);
    Ints entries;
    for (const qint32 entry : model->lineIndex())
        entries << entry;
    // Nothing runs after M30: those lines have no piece.
    QCOMPARE(entries, (Ints { -1, 0, 2, 2, -1, -1, -1, -1, -1 }));
    const GCodeModel::Range call = model->lineGeometryRange(2);
    QVERIFY(call.found);
    QCOMPARE(call.first, 1);
    QCOMPARE(call.last, 2);
    // The first member tells whether the number was found; the second is the table entry, with
    // zero-based lines.
    QVERIFY(model->findSubprogram(1).first);
    QCOMPARE(model->findSubprogram(1).second.endLine, 7);
}

void TestGcodeViewParse::walkedProgramEndsWhereItsCallsLeaveIt()
{
    const auto model = parse(QStringLiteral("M98 P100 L2\nM30\nO100\nG91 G1 X1\nM17"));
    const GeometryLines &lines = linesOf(model);
    QCOMPARE(lines.count(), 2);
    // G91 moves add up over the two passes: 1 + 1 = 2.
    QCOMPARE(lines.end(1), Vector3D(2, 0, 0));
}

void TestGcodeViewParse::boundsAndAxisUsage()
{
    const auto model = parse(QStringLiteral("G20\nG0 X1 Y-1\nG1 Z-0.5 B5"));
    const GeometryInfo &info = model->geometry()->info();
    // One inch is 25.4 mm, so X1 Y-1 Z-0.5 give 25.4, -25.4 and -12.7. The origin, where the first
    // rapid starts, is not part of the bounds, or upper Y and lower X would be 0.
    QCOMPARE(info.bounds().lower(), Vector3D(25.4f, -25.4f, -12.7f));
    QCOMPARE(info.bounds().upper(), Vector3D(25.4f, -25.4f, 0));
    QVERIFY(info.isAxisUsed(0) && info.isAxisUsed(1) && info.isAxisUsed(2));
    // Axis 3 is A, which the program does not name, and axis 4 is B.
    QVERIFY(!info.isAxisUsed(3));
    QVERIFY(info.isAxisUsed(4));
}

void TestGcodeViewParse::pathEndsWhereTheMachineDoes_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<Vector3D>("end");
    QTest::addColumn<Vector3D>("lower");
    QTest::addColumn<Vector3D>("upper");
    // A units word converts the position the machine holds, so the axes the
    // next line does not name stay where they are.
    QTest::newRow("to inches") << "G21 G0 X10 Y20 Z5\nG20\nG1 X1" << Vector3D(25.4f, 20, 5)
                               << Vector3D(10, 20, 5) << Vector3D(25.4f, 20, 5);
    // X1 Y2 Z0.5 in inches put the machine at 25.4, 50.8 and 12.7 mm. X10 is then read in
    // millimetres, and Y and Z stay where they are.
    QTest::newRow("back to millimetres")
        << "G20 G0 X1 Y2 Z0.5\nG21\nG1 X10" << Vector3D(10, 50.8f, 12.7f)
        << Vector3D(10, 50.8f, 12.7f) << Vector3D(25.4f, 50.8f, 12.7f);
    // The units word counts for its own line already: X1 means 25.4, while the Y20 from before is
    // left alone.
    QTest::newRow("units word on the move's line")
        << "G0 X10 Y20\nG20 G1 X1" << Vector3D(25.4f, 20, 0) << Vector3D(10, 20, 0)
        << Vector3D(25.4f, 20, 0);
    // The second G20 must not scale the position again: Y stays at 25.4, and X2 leads to 50.8.
    QTest::newRow("repeated units word changes nothing")
        << "G20 G0 X1 Y1\nG20\nG1 X2" << Vector3D(50.8f, 25.4f, 0) << Vector3D(25.4f, 25.4f, 0)
        << Vector3D(50.8f, 25.4f, 0);
    // The step of one inch is added to the position in millimetres: 10 + 25.4 = 35.4.
    QTest::newRow("incremental after the change")
        << "G0 X10 Y20\nG20 G91\nG1 X1" << Vector3D(35.4f, 20, 0) << Vector3D(10, 20, 0)
        << Vector3D(35.4f, 20, 0);
    // The sender strips the parenthesised comment first and keeps Y10.
    QTest::newRow("semicolon inside a comment")
        << "G1 X10 (T1; 6 MM FLAT) Y10" << Vector3D(10, 10, 0) << Vector3D(10, 10, 0)
        << Vector3D(10, 10, 0);
    // A semicolon outside the parentheses does cut off the rest of the line, so Y10 is dropped.
    QTest::newRow("semicolon after a comment")
        << "G1 X10 (T1) ; Y10" << Vector3D(10, 0, 0) << Vector3D(10, 0, 0) << Vector3D(10, 0, 0);
}

void TestGcodeViewParse::pathEndsWhereTheMachineDoes()
{
    QFETCH(QString, program);
    QFETCH(Vector3D, end);
    QFETCH(Vector3D, lower);
    QFETCH(Vector3D, upper);
    const auto model = parse(program);
    const GeometryLines &lines = linesOf(model);
    // Needed before the next check, which reads the last piece by its number.
    QVERIFY(lines.count() > 0);
    QCOMPARE(lines.end(lines.count() - 1), end);
    const Bounds &bounds = model->geometry()->info().bounds();
    QCOMPARE(bounds.lower(), lower);
    QCOMPARE(bounds.upper(), upper);
}

void TestGcodeViewParse::cancelledParseStopsEarly()
{
    ThreadTask task(10);
    task.cancel();
    // Cancelling is no failure: a model comes back all the same, with an empty path.
    const auto model = parse(QStringLiteral("G1 X1\nG1 X2"), {}, &task);
    QVERIFY(model);
    QCOMPARE(linesOf(model).count(), 0);
}

void TestGcodeViewParse::hostileNumbersStayBounded_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("latheAxis");
    // Words have no exponents: big numbers are written out.
    const QString big = QLatin1Char('1') + QString(30, QLatin1Char('0'));
    // A 1 in the 31st decimal place, 1e-31: as a feed or radius it makes the quotients enormous
    // instead of dividing by 0.
    const QString tiny = QStringLiteral("0.") + QString(30, QLatin1Char('0')) + QLatin1Char('1');
    // 1e40 is beyond the largest float, about 3.4e38, so it cannot be held as a finite float at
    // all.
    const QString beyondFloat = QLatin1Char('1') + QString(40, QLatin1Char('0'));
    const QStringList programs {
        QStringLiteral("G1 X%1 Y-%1 A%1 F%2 S%1").arg(big, tiny),
        QStringLiteral("G2 X%1 Y0 R%2\nG3 X0 Y%1 I%1").arg(big, tiny),
        QStringLiteral("G1 X%1 A-%1\nG2 X1 Y1 R%1").arg(beyondFloat),
        QStringLiteral("G20 G1 X%1 F%1 S1").arg(beyondFloat),
        QStringLiteral("S1000 G1 X%1 Z%1 F0.001").arg(big),
        QStringLiteral("G1 X1 A1000000000"),
    };
    // The modes are 0 to 2. The lathe mode runs each program twice, with the turn from feed and
    // speed and with the turn from the A axis.
    for (int mode : { 0, 1, 2 }) {
        for (int i = 0; i < programs.size(); ++i) {
            // Each cap costs a million pieces: arcs are cut the same way in
            // every view, and one turn past the cap shows the rotary one.
            if ((i == 1 && mode != GcodeViewParse::Plain)
                || ((i == 0 || i == 2) && mode == GcodeViewParse::Rotary))
                continue;
            QTest::addRow("view %d, program %d", mode, i) << programs[i] << mode << -1;
            if (mode == GcodeViewParse::Lathe)
                QTest::addRow("lathe axis, program %d", i) << programs[i] << mode << 3;
        }
    }
}

void TestGcodeViewParse::hostileNumbersStayBounded()
{
    QFETCH(QString, program);
    QFETCH(int, mode);
    QFETCH(int, latheAxis);
    Options options;
    options.mode = mode;
    options.latheAxis = latheAxis;
    support::MessageLog log;
    const auto model = parse(program, options);
    QVERIFY(model);
    // At most one move stands on each line, and the last line has no newline, so the newlines plus
    // one bound the moves.
    const int moves = program.count(QLatin1Char('\n')) + 1;
    // A single move may give at most 1 << 20 = 1048576 pieces, so a program of two lines has at
    // most 2097152. The call after this check just has to return for such extents.
    QVERIFY(linesOf(model).count() <= moves * (1 << 20));
    (void)model->geometry()->imageSize();
}

// The stop line is zero-based, while the line named in the reason is one-based. For a repeated
// body the two differ further: the stop is put on the call, but the reason names the line of the
// body that needed the piece.
void TestGcodeViewParse::walkStoppedEarlySaysWhere_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("stoppedAt");
    QTest::addColumn<QString>("reason");
    // -1 together with an empty reason means that the path is complete: two moves fit exactly into
    // the budget of 2.
    QTest::newRow("whole path") << "G1 X1\nG1 X2\nM30" << -1 << "";
    QTest::newRow("budget spent on the third line")
        << "G1 X1\nG1 X2\nG1 X3\nG1 X4" << 2 << "Program needs more than 2 pieces at line 3";
    // Spent in the body, on behalf of the call.
    QTest::newRow("in a repeated body") << "O1\nG91 G1 X1\nM17\nM98 P1 L5\nM30" << 3
                                        << "Program needs more than 2 pieces at line 2";
    // Repeats of a body without moves spend the lines they may read.
    QTest::newRow("repeats read too many lines")
        << "O1\nM3\nM17\nM98 P1 L1000\nM30" << 4 << "Subprogram repeats read more than 15 lines";
}

// The lines the tool path leaves out are known, so that nothing is started
// from one of them as if it had none.
void TestGcodeViewParse::walkStoppedEarlySaysWhere()
{
    QFETCH(QString, program);
    QFETCH(int, stoppedAt);
    QFETCH(QString, reason);
    Options options;
    // Two pieces are allowed and the third is refused. The 10 repeated lines are added to the
    // program's own length, so a program of 5 lines may read 15.
    options.maxPieces = 2;
    options.maxRepeatedLines = 10;
    const auto model = parse(program, options);
    QCOMPARE(model->stoppedAtLine(), stoppedAt);
    QCOMPARE(model->stopReason(), reason);
}

void TestGcodeViewParse::piecesOfAWholeProgramAreBounded_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("error");
    const QString spent = QStringLiteral("Program needs more than 100000 pieces at line %1");
    // Every level turns twice by 3600 pieces: the budget runs out long
    // before the calls nest 64 deep.
    QTest::newRow("self-calling subprogram, rotary view")
        << "O1\nG1 A0\nG1 A18000\nM98 P1\nM17\nM98 P1\nM30" << int(GcodeViewParse::Rotary)
        << spent.arg(2);
    // One piece for each pass: the budget ends the walk after 100000 of the two thousand million
    // passes.
    QTest::newRow("huge repeat count") << "O1\nG91 G1 X1\nM17\nM98 P1 L2000000000\nM30"
                                       << int(GcodeViewParse::Plain) << spent.arg(2);
    // As in latheViewTurnsThePart, the move gives 720 pieces. 138 passes make 99360, and one more
    // would need 100080.
    QTest::newRow("huge repeat count, lathe view")
        << "S1000 F100\nO1\nG91 G1 X10\nM17\nM98 P1 L2000000000\nM30" << int(GcodeViewParse::Lathe)
        << spent.arg(3);
    // A full circle of radius 10 is 62.83 long and gives 629 pieces, so 158 passes make 99382 and
    // the next one would go past 100000.
    QTest::newRow("repeated arcs") << "O1\nG2 X0 Y0 I10\nM17\nM98 P1 L2000000000\nM30"
                                   << int(GcodeViewParse::Plain) << spent.arg(2);
}

void TestGcodeViewParse::piecesOfAWholeProgramAreBounded()
{
    QFETCH(QString, program);
    QFETCH(int, mode);
    QFETCH(QString, error);
    // Run in a child process, so that the peak memory measured is that of this one program and not
    // of the tests before it.
    const support::ChildResult result = support::runInChild([&]() -> QString {
        support::MessageLog log;
        Options options;
        options.mode = mode;
        options.maxPieces = 100000;
        const auto model = parse(program, options);
        // The child hands back text only: the piece count on the first line, then one warning on
        // each line after it.
        return QString::number(linesOf(model).count()) + QLatin1Char('\n')
            + log.warnings().join(QLatin1Char('\n'));
    });
    QVERIFY(result.finished);
    const QStringList lines = result.text.split(QLatin1Char('\n'));
    const int pieces = lines.value(0).toInt();
    // The lower bound shows that the budget was really spent, and leaves room for a last move that
    // no longer fits, which is 3600 pieces at most in these rows.
    QVERIFY2(pieces > 90000 && pieces <= 100000, qPrintable(result.text));
    // Exactly one warning is expected, however many passes are left when the budget runs out.
    QCOMPARE(lines.mid(1), QStringList { QStringLiteral("[prog] ") + error });
    // Unbounded, these programs take gigabytes.
    QVERIFY2(result.peakKb < 512 * 1024, qPrintable(QString::number(result.peakKb)));
}

void TestGcodeViewParse::piecesReadAsTheyWereBuilt_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<qulonglong>("digest");

    // The digests were taken from the layout that kept every piece whole:
    // the start, the end and the state of each piece, bytewise.
    const QString programs[][2] = {
        { "lines and rapids",
            "G21 G90\nG0 X1 Y2 Z3\nG1 X4 Y5 Z-1 F300\nG1 X6\nG0 Z5\nG1 X6 F500\n" },
        { "arcs in each plane",
            "G17 G2 X10 Y0 I5 J0 F200\nG18 G3 X0 Z0 I-5 K0\nG19 G2 Y10 Z0 J5 K0\n"
            "G17 G91 G3 X-2 Y2 R2\nG90.1 G90 G2 X0 Y10 I0 J8\n" },
        { "a jump after G92 and G28",
            "G1 X10 Y10 Z1 F100\nG92 X0 Y0\nG1 X5\nG28\nG1 X1 Y1 Z0\nG92.1\nG1 X2\n" },
        { "before a start is known", "G1 Z-1 F100\nG1 X5\nG1 Y5\nG0 X0 Y0 Z0\n" },
        { "rotary moves", "G1 X5 A90 F100\nG1 A180\nG2 X0 Y5 I-5 J0 A270\nG0 A0\n" },
        { "inches and offsets",
            "G20 G1 X1 Y1 F10 S500 M3 M8\nG54 G1 X2\nG43 H3 G1 Z1\nG21 G1 X0\n" },
        { "a lathe part",
            "M3 S1000\nG18 G0 X10 Z0\nG1 Z-20 F100\nG1 X5\nG2 X10 Z-30 I5 K0\nG0 X20\n" },
    };
    // The order of the views is the order of the columns in pieces and digests below; the rows
    // there follow programs.
    const std::pair<const char *, int> views[] = { { "plain", GcodeViewParse::Plain },
        { "rotary", GcodeViewParse::Rotary }, { "lathe", GcodeViewParse::Lathe } };
    // For the rotary moves the plain view has 1 + 1 + 236 + 1 = 239 pieces. The rotary view cuts
    // the turns of 90, 90 and 270 degrees into steps of 5, which gives 18 + 18 + 236 + 54 = 326;
    // the arc is cut alike in both.
    const int pieces[][3] = { { 5, 5, 5 }, { 527, 527, 527 }, { 4, 4, 4 }, { 4, 4, 4 },
        { 239, 326, 239 }, { 4, 4, 9745 }, { 83, 83, 2703 } };
    // Plain and rotary digests agree for the programs without rotary words. The lathe ones differ
    // in all seven rows, even where the number of pieces is the same.
    const qulonglong digests[][3]
        = { { 8527920131225016488ull, 8527920131225016488ull, 11858609416202413960ull },
              { 14147620996442380726ull, 14147620996442380726ull, 2479693599135347194ull },
              { 3727279494772153769ull, 3727279494772153769ull, 5934916884101428716ull },
              { 15390573312817333561ull, 15390573312817333561ull, 14023607135884299993ull },
              { 2123083114446931132ull, 2370779495614123359ull, 5191892704195464526ull },
              { 16247177384607592267ull, 16247177384607592267ull, 299825383032060679ull },
              { 17078282977737072986ull, 17078282977737072986ull, 4579735663193144026ull } };
    // Makes 21 rows. The counts are written out, so a program or view added above has to be
    // counted here as well.
    for (int p = 0; p < 7; ++p) {
        for (int v = 0; v < 3; ++v) {
            QTest::addRow("%s, %s view", qPrintable(programs[p][0]), views[v].first)
                << programs[p][1] << views[v].second << pieces[p][v] << digests[p][v];
        }
    }
}

void TestGcodeViewParse::piecesReadAsTheyWereBuilt()
{
    QFETCH(QString, program);
    QFETCH(int, mode);
    QFETCH(int, pieces);
    QFETCH(qulonglong, digest);
    Options options;
    options.mode = mode;
    const auto model = parse(program, options);
    const GeometryLines &lines = linesOf(model);

    // Each piece hashed with its number, the hashes summed: the sum does not
    // depend on the order the pieces are read in. Read backwards.
    const auto hashOf
        = [](int i, const Vector3D &start, const Vector3D &end, const GeometryLineState &state) {
              quint64 hash = 14695981039346656037ull;
              // Mixes the bytes in one by one, so their order matters. It sees the raw memory of
              // the values: a change in the layout of Vector3D or GeometryLineState changes the
              // digests even if the path stays the same.
              const auto add = [&hash](const void *bytes, size_t size) {
                  for (size_t k = 0; k < size; ++k) {
                      hash ^= static_cast<const unsigned char *>(bytes)[k];
                      hash *= 1099511628211ull;
                  }
              };
              // With the number mixed in, two pieces that change places alter the sum, although
              // the summing itself ignores order.
              add(&i, sizeof i);
              add(&start, sizeof start);
              add(&end, sizeof end);
              add(&state, sizeof state);
              return hash;
          };
    quint64 sum = 0;
    for (int i = lines.count() - 1; i >= 0; --i) {
        // The piece read as a whole must equal the one put together from start, end and state read
        // separately; both ways are hashed and compared.
        const LineSegment piece = lines.piece(i);
        const quint64 hash = hashOf(i, lines.start(i), lines.end(i), lines.state(i));
        QCOMPARE(hashOf(i, piece.start(), piece.end(), piece.state()), hash);
        // Unsigned addition wraps around at 64 bits, which is well defined, so the sum is the same
        // on each run.
        sum += hash;
    }
    // The count is compared first, since a wrong number of pieces says more than a digest that
    // differs.
    QCOMPARE(lines.count(), pieces);
    QCOMPARE(qulonglong(sum), digest);
}

QTEST_GUILESS_MAIN(TestGcodeViewParse)
#include "tst_gcodeviewparse.moc"
