/*
 * Feeds made-up tool positions to the line point checkers one by one and compares the line index
 * that find returns, where -1 stands for no line. A checker holds state between calls: it tracks
 * the path until five points in a row have moved forward, then answers with the line a point lies
 * on. The lathe and rotary tests use the same kind of run and look at what differs there, the
 * angle written to the geometry and the point turned back. The last test asks the factory which
 * checker suits a program.
 */
#include "gcode/gcodemodel.h"
#include "gcode/programs/gcodeprogram.h"
#include "support/gantryprogram.h"
#include "visualiser/drawers/gcodedrawer.h"
#include "visualiser/drawers/linepointchecker.h"

#include <QtTest>

#include <limits>

using Points = QVector<Vector3D>;
using Results = QVector<int>;
using Flags = QVector<int>;

Q_DECLARE_METATYPE(Points)

namespace {

const float notANumber = std::numeric_limits<float>::quiet_NaN();

Results observe(ILinePointChecker &checker, const Points &points, const int range[2])
{
    Results results;
    for (const Vector3D &point : points)
        results << checker.find(range, point.data());
    return results;
}

Points alongX(std::initializer_list<float> xs)
{
    Points points;
    for (float x : xs)
        points << Vector3D(x, 0, 0);
    return points;
}

} // namespace

class TestLinePointChecker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void locksOnAfterFiveForwardSteps_data();
    void locksOnAfterFiveForwardSteps();
    void latheSetsTheTurningAngle();
    void rotaryTurnsThePointBackAndIgnoresNoAxis();
    void checkerSuitsThePath_data();
    void checkerSuitsThePath();
};

void TestLinePointChecker::locksOnAfterFiveForwardSteps_data()
{
    QTest::addColumn<Flags>("ignored");
    QTest::addColumn<Points>("points");
    QTest::addColumn<Results>("results");
    const Flags none { 0, 0, 0 };
    const Results locked { -1, -1, -1, -1, 0 };
    QTest::newRow("five steps lock, then the first hit wins")
        << none << alongX({ 1, 2, 3, 4, 5 }) + Points { Vector3D(10, 0.004f, 0) }
        << locked + Results { 0 };
    // The second 2 is no step forward, but it counts as the first point of a new run. 2, 3, 4, 5,
    // 6 makes five, so the lock comes at the seventh point.
    QTest::newRow("a repeat starts the run again")
        << none << alongX({ 1, 2, 2, 3, 4, 5, 6 }) << Results { -1, -1, -1, -1, -1, -1, 0 };
    QTest::newRow("moving on to the next line is progress")
        << none << alongX({ 1, 2, 3, 4 }) + Points { Vector3D(10, 5, 0) }
        << Results { -1, -1, -1, -1, 1 };
    QTest::newRow("a step back starts the run again")
        << none << alongX({ 1, 2, 3 }) + Points { Vector3D(10, 5, 0), Vector3D(5, 0, 0) }
        << Results { -1, -1, -1, -1, -1 };
    const Points highZ { Vector3D(1, 0, 7), Vector3D(2, 0, 7), Vector3D(3, 0, 7), Vector3D(4, 0, 7),
        Vector3D(5, 0, 7) };
    QTest::newRow("Z ignored") << Flags { 0, 0, 1 } << highZ << locked;
    QTest::newRow("Z counted") << none << highZ << Results { -1, -1, -1, -1, -1 };
    QTest::newRow("unknown X on no line")
        << none << alongX({ 1, 2, 3, 4, 5 }) + Points { Vector3D(notANumber, 0, 0) }
        << locked + Results { -1 };
}

void TestLinePointChecker::locksOnAfterFiveForwardSteps()
{
    QFETCH(Flags, ignored);
    QFETCH(Points, points);
    QFETCH(Results, results);
    GeometryLines lines;
    lines.append(LineSegment(Vector3D(0, 0, 0), Vector3D(10, 0, 0)));
    lines.append(LineSegment(Vector3D(10, 0, 0), Vector3D(10, 10, 0)));
    GeometryLineChecker checker(&lines);
    checker.setIgnoredAxes(ignored.constData());
    // Reaching past the path on both sides.
    const int range[2] = { -3, 99 };
    QCOMPARE(observe(checker, points, range), results);
    // Tracking is the search before the lock. It ends with the first index found, and a later miss
    // does not bring it back: the row with the unknown X ends in -1 and still expects false.
    QCOMPARE(checker.isTracking(), !results.contains(0) && !results.contains(1));
}

void TestLinePointChecker::latheSetsTheTurningAngle()
{
    // Along the turning axis, where turning moves nothing; line 1 has no
    // length.
    LatheGeometry geometry;
    geometry.lines().append(LineSegment(Vector3D(0, 0, -8), Vector3D(0, 0, 0)));
    geometry.lines().append(LineSegment(Vector3D(0, 0, 0), Vector3D(0, 0, 0)));
    geometry.lines().append(LineSegment(Vector3D(0, 0, 0), Vector3D(0, 0, 8)));
    sequential_storage<float> angles;
    sequential_storage<float> factors;
    for (float angle : { 80.0f, 90.0f, 100.0f })
        angles.append(angle);
    for (float factor : { 1.0f, 1.0f, 2.0f })
        factors.append(factor);
    geometry.setTurnAngles(angles);
    geometry.setPieceFactors(factors);

    LatheLinePointChecker checker(&geometry);
    const int ignoreY[3] = { 0, 1, 0 };
    checker.setIgnoredAxes(ignoreY);
    const int range[2] = { 0, 2 };
    const Points approach { Vector3D(0, 3, 0.4f), Vector3D(0, 3, 0.8f), Vector3D(0, 3, 1.2f),
        Vector3D(0, 3, 1.6f) };
    QCOMPARE(observe(checker, approach, range), (Results { -1, -1, -1, -1 }));
    QCOMPARE(geometry.angleValue(), 0.0f);
    // A quarter along the line from 90 to 100 degrees, times its factor 2.
    const float quarter[3] = { 0, 3, 2 };
    // This is the fifth step, so the lock falls here and the angle is written for the first time.
    // Z 2 of 8 is a quarter: 90 + 0.25 * 10 = 92.5, times 2 gives 185.
    QCOMPARE(checker.find(range, quarter), 2);
    QCOMPARE(geometry.angleValue(), 92.5f * 2);

    // On the line of no length the angle is not defined: it stays.
    const int noLength[2] = { 1, 1 };
    const float onIt[3] = { 0, 0, 0 };
    QCOMPARE(checker.find(noLength, onIt), 1);
    QCOMPARE(geometry.angleValue(), 92.5f * 2);
}

void TestLinePointChecker::rotaryTurnsThePointBackAndIgnoresNoAxis()
{
    // Drawn turned a quarter about X: the path along Y shows along Z.
    GeometryLines lines;
    lines.append(LineSegment(Vector3D(0, 0, 0), Vector3D(0, 10, 0)));
    // A quarter turn about X takes (0, 1, 0) to (0, 0, 1), so the shown point (0, 0, 5) belongs to
    // (0, 5, 0) on the path.
    GcodeDrawer drawer;
    drawer.setRotation(QVector3D(1, 0, 0), 90);
    RotaryLinePointChecker checker(lines, &drawer);
    const int ignoreAll[3] = { 1, 1, 1 };
    checker.setIgnoredAxes(ignoreAll);
    const int range[2] = { 0, 0 };
    // The last point is 3 off in X and misses although all three flags are set, so the flags have
    // no effect here.
    const Points shown { Vector3D(0, 0, 1), Vector3D(0, 0, 2), Vector3D(0, 0, 3), Vector3D(0, 0, 4),
        Vector3D(0, 0, 5), Vector3D(3, 0, 5) };
    QCOMPARE(observe(checker, shown, range), (Results { -1, -1, -1, -1, 0, -1 }));
}

void TestLinePointChecker::checkerSuitsThePath_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("kind");
    QTest::newRow("plain") << int(GcodeViewParse::Plain) << "G1 X1 A90"
                           << "plain";
    QTest::newRow("lathe") << int(GcodeViewParse::Lathe) << "G1 X1 Z-1"
                           << "lathe";
    QTest::newRow("rotary turning about A") << int(GcodeViewParse::Rotary) << "G1 X1 A90"
                                            << "rotary";
    QTest::newRow("rotary view without A") << int(GcodeViewParse::Rotary) << "G1 X1"
                                           << "plain";
    QTest::newRow("no tool path") << -1 << QString() << "none";
}

void TestLinePointChecker::checkerSuitsThePath()
{
    QFETCH(int, mode);
    QFETCH(QString, program);
    QFETCH(QString, kind);
    GCodeProgram gcode;
    if (mode >= 0)
        support::loadGantryProgram(&gcode, program, {}, mode);
    GcodeDrawer drawer;
    const std::unique_ptr<ILinePointChecker> checker = createLinePointChecker(&drawer, &gcode);
    QString found = QStringLiteral("none");
    // The narrower types are asked first, so that a checker which is also a GeometryLineChecker is
    // not reported as plain. A null checker fails all three casts and stays none.
    if (dynamic_cast<RotaryLinePointChecker *>(checker.get()))
        found = QStringLiteral("rotary");
    else if (dynamic_cast<LatheLinePointChecker *>(checker.get()))
        found = QStringLiteral("lathe");
    else if (dynamic_cast<GeometryLineChecker *>(checker.get()))
        found = QStringLiteral("plain");
    QCOMPARE(found, kind);
}

QTEST_MAIN(TestLinePointChecker)
#include "tst_linepointchecker.moc"
