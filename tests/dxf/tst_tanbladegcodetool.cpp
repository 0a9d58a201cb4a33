/*
 * Checks the single moves of TanBladeGcodeTool and the text it writes for lines and chains of
 * points. The tool is a small state machine: it remembers its point, the blade's angle, whether
 * the blade is lifted and which kind of feed is in force, and each call writes only what that
 * state requires. Expected text therefore depends on the calls made before it. A fresh tool stands
 * at (0, 0), lifted, with the blade at 0, and the tests build one wherever they need that start.
 */
#include "drawing.h"

#include "dxf/dxfline.h"
#include "dxf/tanbladegcodetool.h"

#include <QRandomGenerator>
#include <QtMath>
#include <QtTest>

#include <cmath>

#include <memory>

using dxf::GenerationSettings;
using dxf::TanBladeGcodeTool;

class TestTanBladeGcodeTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatsShortNumbers_data();
    void formatsShortNumbers();
    void liftsAndDives_data();
    void liftsAndDives();
    void writesFeedOnlyWhenItsKindChanges();
    void turnsTheShortWay_data();
    void turnsTheShortWay();
    void measuresCorners_data();
    void measuresCorners();
    void alignsBladeBeforeLine_data();
    void alignsBladeBeforeLine();
    void travelsToStartOnlyWhenAway_data();
    void travelsToStartOnlyWhenAway();
    void cutsChain_data();
    void cutsChain();
    void followsGentleCornersInTheMaterial();
    void neverWrapsTheBladeAngle();
    void cutsNothingWithoutSegments();
    void writesCuttingNumbersExactly();
};

namespace {

// Cuts the lines one after another with the caller's tool, whose state carries over from line to
// line and from call to call. The tool does not take over an element, so each line is freed here
// after its cut.
QString cutLines(TanBladeGcodeTool &tool, const QVector<QLineF> &lines)
{
    QString text;
    for (const QLineF &l : lines) {
        std::unique_ptr<dxf::DxfLine> line(drawing::line(l.x1(), l.y1(), l.x2(), l.y2()));
        text += tool.cutElement(line.get(), 0, 0);
    }
    return text;
}

} // namespace

void TestTanBladeGcodeTool::formatsShortNumbers_data()
{
    QTest::addColumn<double>("surfaceZ");
    QTest::addColumn<double>("cutDepth");
    QTest::addColumn<double>("divingRate");
    QTest::addColumn<QString>("dive");
    // The dive goes to the surface less the cut depth: 0 - 1 gives Z-1, and 2 - 0.5 gives Z1.5.
    // The diving rate after F takes the same short form.
    QTest::newRow("whole") << 20.0 << 0.0 << 100.0 << "G1 Z20 F100\n";
    QTest::newRow("negative") << 0.0 << 1.0 << 100.0 << "G1 Z-1 F100\n";
    QTest::newRow("zero") << 1.0 << 1.0 << 100.0 << "G1 Z0 F100\n";
    QTest::newRow("half a millimetre deep") << 2.0 << 0.5 << 12.5 << "G1 Z1.5 F12.5\n";
    QTest::newRow("six digits") << 12.3456789 << 0.0 << 100.0 << "G1 Z12.3457 F100\n";
    QTest::newRow("smallest plain") << 0.0001 << 0.0 << 100.0 << "G1 Z0.0001 F100\n";
    // Six significant digits would need an exponent here, so numbers this small get six decimals
    // instead: 0.0000123456 becomes 0.000012.
    QTest::newRow("below 0.0001") << 0.00001 << 0.0 << 0.0000123456 << "G1 Z0.00001 F0.000012\n";
    QTest::newRow("negative below 0.0001")
        << -0.000012345 << 0.0 << 100.0 << "G1 Z-0.000012 F100\n";
    // Less than half of the sixth decimal rounds to 0, and the negative case must lose its sign as
    // well.
    QTest::newRow("residue") << 4e-7 << 0.0 << 100.0 << "G1 Z0 F100\n";
    QTest::newRow("negative residue") << -4e-7 << 0.0 << 100.0 << "G1 Z0 F100\n";
    // Rounding to six digits carries 999999.5 up to a seventh digit, where the usual short format
    // would switch to 1e+06. From there on whole numbers are written.
    QTest::newRow("rounds to a million") << 999999.5 << 0.0 << 100.0 << "G1 Z1000000 F100\n";
    QTest::newRow("above a million") << 1234567.8 << 0.0 << 2e7 << "G1 Z1234568 F20000000\n";
}

// The short form never writes an exponent, which G-code does not have.
void TestTanBladeGcodeTool::formatsShortNumbers()
{
    QFETCH(double, surfaceZ);
    QFETCH(double, cutDepth);
    QFETCH(double, divingRate);
    QFETCH(QString, dive);
    GenerationSettings settings = drawing::axisBlade();
    settings.setSurfaceZ(surfaceZ);
    settings.setCutDepth(cutDepth);
    settings.setDivingRate(divingRate);
    TanBladeGcodeTool tool(&settings);
    QCOMPARE(tool.dive(), dive);
    drawing::verifyLines(dive);
}

void TestTanBladeGcodeTool::liftsAndDives_data()
{
    QTest::addColumn<int>("driver");
    QTest::addColumn<QString>("lift");
    QTest::addColumn<QString>("dive");
    QTest::newRow("axis") << 1 << "G0 Z20 \n"
                          << "G1 Z-1 F100\n";
    QTest::newRow("commands") << 0 << "M63\n"
                              << "M62\n";
    // A driver that is neither 0 nor 1 writes nothing, yet the tool still keeps track of lifted
    // and lowered.
    QTest::newRow("no driver") << 2 << ""
                               << "";
}

void TestTanBladeGcodeTool::liftsAndDives()
{
    QFETCH(int, driver);
    QFETCH(QString, lift);
    QFETCH(QString, dive);
    GenerationSettings settings(0, driver);
    // Both the axis and the commands are filled in for every row, so the driver alone decides
    // which of them is written.
    settings.setRotaryAxis("A");
    settings.setVerticalAxis("Z");
    settings.setCutDepth(1);
    settings.setDivingRate(100);
    settings.setSafeZ(20);
    settings.setLiftCommand("M63");
    settings.setDiveCommand("M62");
    TanBladeGcodeTool tool(&settings);
    QVERIFY(tool.isLifted());
    QCOMPARE(tool.dive(), dive);
    QVERIFY(!tool.isLifted());
    // Lifting does not ask whether the blade is out: its callers do.
    QCOMPARE(tool.lift(), lift);
    QCOMPARE(tool.lift(), lift);
    QVERIFY(tool.isLifted());
}

// A command-driven dive writes no feed and leaves the cutting feed in force.
void TestTanBladeGcodeTool::writesFeedOnlyWhenItsKindChanges()
{
    // Operands of + run in no fixed order, so the steps go one by one.
    GenerationSettings axis = drawing::axisBlade();
    TanBladeGcodeTool axisTool(&axis);
    // The rapid lift does not touch the feed, so the second dive needs no F100. The cut, the first
    // turn and the last cut each change the kind of feed and write it; the turn from 30 to 40 does
    // not.
    QString text = axisTool.dive();
    text += axisTool.lift();
    text += axisTool.dive();
    text += axisTool.cutTo(10, 0, 0);
    text += axisTool.turnTo(30);
    text += axisTool.turnTo(40);
    // A third argument of 0 leaves the A word out, although the blade stands at 40 here.
    text += axisTool.cutTo(30, 5, 0);
    QCOMPARE(text,
        "G1 Z-1 F100\nG0 Z20 \nG1 Z-1 \nG1 X10.000 Y0.000  F1000\n"
        "G1 A30.000 F3600 \nG1 A40.000  \nG1 X30.000 Y5.000  F1000\n");

    GenerationSettings commands = drawing::commandBlade();
    TanBladeGcodeTool commandTool(&commands);
    // cutTo() lowers a lifted blade and rapidTo() lifts a lowered one, so neither step is called
    // for here. resetBladeAngle() writes only G0 A0 and does not lift. F1000 appears once, because
    // M62 and M63 carry no feed that would replace it.
    text = commandTool.cutTo(10, 0, 0);
    text += commandTool.lift();
    text += commandTool.cutTo(20, 0, 0);
    text += commandTool.resetBladeAngle();
    text += commandTool.rapidTo(20, 0);
    text += commandTool.cutTo(30, 0, 0);
    QCOMPARE(text,
        "M62\nG1 X10.000 Y0.000  F1000\nM63\nM62\nG1 X20.000 Y0.000  \nG0 A0\n"
        "M63\nG0 X20 Y0\nM62\nG1 X30.000 Y0.000  \n");
    drawing::verifyLines(text, { "M62", "M63" });
}

void TestTanBladeGcodeTool::turnsTheShortWay_data()
{
    QTest::addColumn<double>("bladeAngle");
    QTest::addColumn<QPointF>("target");
    QTest::addColumn<double>("turn");
    QTest::newRow("left") << 0.0 << QPointF(10, 10) << 45.0;
    QTest::newRow("right") << 0.0 << QPointF(0, -10) << -90.0;
    QTest::newRow("half a turn goes the first way") << 0.0 << QPointF(-10, 0) << 180.0;
    // The blade angle may lie outside one turn and is compared by direction: 450 points the same
    // way as 90, so nothing is left to turn.
    QTest::newRow("past 360") << 450.0 << QPointF(0, 10) << 0.0;
    // -200 points the same way as 160 and the target lies at 170, which leaves 10. In the last row
    // 350 to 10 goes on over 360 by 20 instead of back by 340.
    QTest::newRow("below -180") << -200.0 << QPointF(-10, 1.763269807084649) << 10.0;
    // A target on the tool's own point has no direction and counts as 0 degrees. From 270 the
    // short way there is +90, which brings the blade to 360.
    QTest::newRow("same point points along +X") << 270.0 << QPointF(0, 0) << 90.0;
    QTest::newRow("over the next turn") << 350.0 << QPointF(10, 1.763269807084649) << 20.0;
}

void TestTanBladeGcodeTool::turnsTheShortWay()
{
    QFETCH(double, bladeAngle);
    QFETCH(QPointF, target);
    QFETCH(double, turn);
    GenerationSettings settings = drawing::axisBlade();
    TanBladeGcodeTool tool(&settings);
    // Only the angle is set; the tool still stands at (0, 0), so the target's direction is
    // measured from there.
    tool.turnTo(bladeAngle);
    const double delta = tool.turnDelta(target.x(), target.y());
    QVERIFY2(qAbs(delta - turn) < 1e-9, qPrintable(QString::number(delta, 'g', 17)));
}

void TestTanBladeGcodeTool::measuresCorners_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("corner");
    QTest::newRow("right angle") << 0.0 << 90.0 << 90.0;
    QTest::newRow("one turn apart") << 10.0 << 370.0 << 0.0;
    // The corner has no sign and lies between 0 and 180, whichever angle comes first.
    QTest::newRow("unsigned") << 45.0 << -45.0 << 90.0;
    // The cosine sum rounds past -1 or 1 here, where acos has no value.
    QTest::newRow("opposite") << -324.462 << -144.462 << 180.0;
    QTest::newRow("opposite, rounded past -1") << -39.948 << 140.05199999999999 << 180.0;
    QTest::newRow("same, rounded past 1") << -39.852000000000004 << -39.852000000000004 << 0.0;
}

void TestTanBladeGcodeTool::measuresCorners()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, corner);
    const double angle = TanBladeGcodeTool::angleBetween(a, b);
    // The tolerance is wider than for turns because acos is steep near 1: a cosine one rounding
    // step too low already gives about 8.5e-7 degrees. A NaN fails too, since its comparison is
    // false.
    QVERIFY2(qAbs(angle - corner) < 1e-6, qPrintable(QString::number(angle, 'g', 17)));
}

void TestTanBladeGcodeTool::alignsBladeBeforeLine_data()
{
    QTest::addColumn<int>("activationAngle");
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<QString>("second");
    // The limit itself still counts as gentle: the line goes from direction 0 to 90, and 90 is not
    // above 90. The blade turns where it stands and then cuts.
    QTest::newRow("turn of the activation angle, in the material")
        << 90 << QPointF(10, 10) << "G1 A90.000 F3600 \nG1 X10.000 Y10.000  F1000\n";
    // 90 is above 89, so the blade comes out, turns in the air and dives again. The turn changed
    // the kind of feed, so both the dive and the cut write theirs.
    QTest::newRow("larger turn lifts")
        << 89 << QPointF(10, 10)
        << "G0 Z20 \nG1 A90.000 F3600 \nG1 Z-1 F100\nG1 X10.000 Y10.000  F1000\n";
    QTest::newRow("no turn") << 15 << QPointF(20, 0) << "G1 X20.000 Y0.000  \n";
    // Even a turn of 0 is above -1, so every line is lifted for, and A0.000 is written although
    // the angle stays the same.
    QTest::newRow("negative activation lifts even for no turn")
        << -1 << QPointF(20, 0)
        << "G0 Z20 \nG1 A0.000 F3600 \nG1 Z-1 F100\nG1 X20.000 Y0.000  F1000\n";
}

// The blade is aligned before a LINE and never turns while it cuts one.
void TestTanBladeGcodeTool::alignsBladeBeforeLine()
{
    QFETCH(int, activationAngle);
    QFETCH(QPointF, end);
    QFETCH(QString, second);
    GenerationSettings settings = drawing::axisBlade();
    TanBladeGcodeTool tool(&settings);
    QCOMPARE(cutLines(tool, { { 0, 0, 10, 0 } }), "G1 Z-1 F100\nG1 X10.000 Y0.000  F1000\n");
    // Set after the tool was built and has cut: the tool reads the settings it points to at each
    // cut, so they must outlive it.
    settings.setActivationAngle(activationAngle);
    const QString text = cutLines(tool, { { QPointF(10, 0), end } });
    QCOMPARE(text, second);
    drawing::verifyLines(text);
}

void TestTanBladeGcodeTool::travelsToStartOnlyWhenAway_data()
{
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QString>("text");
    QTest::newRow("where the tool stands") << QPointF(10, 0) << "G1 X20.000 Y0.000  \n";
    // Doubles near 10 lie about 1.8e-15 apart, so 10 + 1e-14 really is another number; an exact
    // comparison would lift and travel for nothing.
    QTest::newRow("within 1e-12 of it") << QPointF(10 + 1e-14, 0) << "G1 X20.000 Y0.000  \n";
    QTest::newRow("0.001 away") << QPointF(
        10.001, 0) << "G0 Z20 \nG0 X10.001 Y0\nG1 Z-1 F100\nG1 X20.000 Y0.000  F1000\n";
}

void TestTanBladeGcodeTool::travelsToStartOnlyWhenAway()
{
    QFETCH(QPointF, start);
    QFETCH(QString, text);
    GenerationSettings settings = drawing::axisBlade();
    TanBladeGcodeTool tool(&settings);
    // Leaves the tool at (10, 0) with the blade down and the cutting feed in force, which is why a
    // line from there writes neither a dive nor an F.
    cutLines(tool, { { 0, 0, 10, 0 } });
    QCOMPARE(cutLines(tool, { { start, QPointF(20, 0) } }), text);
}

void TestTanBladeGcodeTool::cutsChain_data()
{
    QTest::addColumn<int>("activationAngle");
    QTest::addColumn<QVector<QPointF>>("points");
    QTest::addColumn<QString>("text");
    // The angle the tool remembers after the chain. In "back to angle 0" the first cut turns the
    // blade to 9.999 on its way, unlike a LINE, and the second has to write A0.000 and leave 0
    // here.
    QTest::addColumn<double>("bladeAngle");
    // A turn of 0 is not above an activation angle of 0, so the straight chain is cut with one
    // dive.
    QTest::newRow("straight, activation 0")
        << 0 << QVector<QPointF> { { 0, 0 }, { 10, 0 }, { 20, 0 }, { 30, 0 } }
        << "G1 Z-1 F100\nG1 X10.000 Y0.000  F1000\nG1 X20.000 Y0.000  \n"
           "G1 X30.000 Y0.000  \n"
        << 0.0;
    // Back on 0 is a turn like any other: the blade must not stay at 9.999.
    QTest::newRow("back to angle 0")
        << 15 << QVector<QPointF> { { 0, 0 }, { 10, 1.763 }, { 20, 1.763 } }
        << "G1 Z-1 F100\nG1 X10.000 Y1.763 A9.999 F1000\nG1 X20.000 Y1.763 A0.000 \n"
        << 0.0;
    // The blade points 45 degrees for the travel to (5, 5) and turns to 0 while still lifted, so
    // no second lift is written. The corner from 0 to 90 is above 15 and takes a lift, a turn and
    // a dive.
    QTest::newRow("sharp corners lift")
        << 15 << QVector<QPointF> { { 5, 5 }, { 15, 5 }, { 15, 15 } }
        << "G1 A45.000 F3600 \nG0 X5 Y5\nG1 A0.000  \nG1 Z-1 F100\n"
           "G1 X15.000 Y5.000  F1000\nG0 Z20 \nG1 A90.000 F3600 \nG1 Z-1 F100\n"
           "G1 X15.000 Y15.000  F1000\n"
        << 90.0;
}

void TestTanBladeGcodeTool::cutsChain()
{
    QFETCH(int, activationAngle);
    QFETCH(QVector<QPointF>, points);
    QFETCH(QString, text);
    QFETCH(double, bladeAngle);
    GenerationSettings settings = drawing::axisBlade();
    settings.setActivationAngle(activationAngle);
    TanBladeGcodeTool tool(&settings);
    drawing::Chain chain(points);
    QCOMPARE(tool.cutElement(&chain, 0, 0), text);
    // Qt's fuzzy comparison is relative, so a row expecting 0 accepts nothing but 0, not even a
    // tiny residue.
    QCOMPARE(tool.bladeAngle(), bladeAngle);
    drawing::verifyLines(text);
}

// Corners of 10 degrees under an activation angle of 15: one dive, and the
// blade turns with every cut.
void TestTanBladeGcodeTool::followsGentleCornersInTheMaterial()
{
    QVector<QPointF> points { { 0, 0 } };
    for (int i = 0; i < 6; ++i) {
        const double direction = qDegreesToRadians(10.0 * i);
        points.append(points.last() + QPointF(10 * qCos(direction), 10 * qSin(direction)));
    }
    GenerationSettings settings = drawing::axisBlade();
    TanBladeGcodeTool tool(&settings);
    drawing::Chain chain(points);
    const QStringList lines = tool.cutElement(&chain, 0, 0).split('\n', Qt::SkipEmptyParts);
    // One dive and six cuts, one for each segment between the seven points.
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines.first(), "G1 Z-1 F100");
    QCOMPARE(lines[1], "G1 X10.000 Y0.000  F1000");
    for (int i = 2; i < lines.size(); ++i) {
        // Line i holds segment i - 1, whose direction is 10 * (i - 1): the third line of the text
        // carries A20.000 for i = 3. The first segment runs along 0 and has no angle.
        QVERIFY2(
            lines[i].contains(QStringLiteral(" A%1.000 ").arg(10 * (i - 1))), qPrintable(lines[i]));
        // No feed and no Z: the cutting feed stays in force and the blade stays in the material.
        QVERIFY2(!lines[i].contains('F') && !lines[i].contains('Z'), qPrintable(lines[i]));
    }
}

// Three turns round a circle drive the blade to about 1080 degrees.
void TestTanBladeGcodeTool::neverWrapsTheBladeAngle()
{
    QVector<QPointF> points;
    // 109 points make 108 chords of 10 degrees each. The first point is (0, 0), where the tool
    // stands, so no travel is needed. Chord i points at 10 * i + 5 degrees, from 5 for the first
    // to 1075 for the last.
    for (int i = 0; i <= 108; ++i) {
        const double angle = qDegreesToRadians(10.0 * i - 90);
        points.append({ 10 * qCos(angle), 10 + 10 * qSin(angle) });
    }
    GenerationSettings settings = drawing::axisBlade();
    TanBladeGcodeTool tool(&settings);
    drawing::Chain chain(points);
    const QString text = tool.cutElement(&chain, 0, 0);
    QVERIFY2(qAbs(tool.bladeAngle() - 1075) < 1e-6, qPrintable(QString::number(tool.bladeAngle())));
    QVERIFY(text.contains(" A1075.000 \n"));
    // Each corner is 10 degrees, below the activation angle, so the only Z move is the first dive.
    QCOMPARE(text.count("G1 Z"), 1);
}

void TestTanBladeGcodeTool::cutsNothingWithoutSegments()
{
    GenerationSettings settings = drawing::axisBlade();
    TanBladeGcodeTool tool(&settings);
    drawing::Chain chain({});
    // A line into which nothing has been read has no segment to cut.
    dxf::DxfLine unread;
    QCOMPARE(tool.cutElement(&chain, 0, 0), QString());
    QCOMPARE(tool.cutElement(&unread, -5, -5), QString());
    QCOMPARE(tool.cutChain({}), QString());
    // Nothing was written, so the remembered point must not move either; otherwise the next
    // element would travel from a place the machine never reached.
    QCOMPARE(tool.currentPoint(), QPointF(0, 0));
}

// Cutting numbers are rounded in integers for speed; they must read exactly
// as Qt's own conversion writes them, ties and signs included.
void TestTanBladeGcodeTool::writesCuttingNumbersExactly()
{
    // 0.0625, 0.1875 and their like are exact in binary, so they are true ties at three decimals;
    // 0.0005 is only near one. 1e300 and infinity fit no integer and need another way to be
    // written.
    QVector<double> values { 0, -0.0, 0.0004, -0.0004, 0.0005, -0.0005, 0.0625, -0.0625, 1.0005,
        2.5, 0.1875, -1.0625, 999999.9995, 999999.9994, 1e6 + 0.0625, -123456.7894, 1e300, qInf(),
        360, -180, 12.3456 };
    // The fixed seed gives the same values in each run, so a failure can be repeated.
    QRandomGenerator random(61);
    for (int i = 0; i < 20000; ++i) {
        // The upper bound is excluded: powers from -4 to 7, with a factor from -1 to just below 1.
        const double magnitude = std::pow(10.0, random.bounded(-4, 8));
        values.append((random.generateDouble() * 2 - 1) * magnitude);
        // Whole thousandths and their halves, where rounding decides.
        values.append((random.bounded(-2000000, 2000000) + (i % 2 ? 0.5 : 0)) / 1000.0);
    }
    const GenerationSettings settings = drawing::axisBlade();
    TanBladeGcodeTool tool(&settings);
    // The dive and this first cut use up F100 and F1000, so every line in the loop leaves the
    // feed's place empty.
    tool.dive();
    tool.cutTo(1, 1, 0);
    for (const double value : qAsConst(values)) {
        // An angle of 0 is left out.
        const QString angle = value / 3 == 0 ? QString() : "A" + QString::number(value / 3, 'f', 3);
        const QString expected
            = QStringLiteral("G1 X%1 Y%2 %3 \n")
                  .arg(QString::number(value, 'f', 3), QString::number(-value, 'f', 3), angle);
        // One call checks three numbers: the value, its negative and a third of it as the angle.
        // Each value is therefore tried with both signs.
        QCOMPARE(tool.cutTo(value, -value, value / 3), expected);
    }
}

QTEST_GUILESS_MAIN(TestTanBladeGcodeTool)
#include "tst_tanbladegcodetool.moc"
