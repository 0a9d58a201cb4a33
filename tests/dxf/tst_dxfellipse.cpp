/*
 * Checks the chords of ellipses and elliptical arcs against the parametric curve centre + major
 * cos t + minor sin t. readEllipse builds and reads one element, and flatEllipse supplies a plain
 * one with a major semi-axis of 10, so the expected points can be computed in each test. Codes 41
 * and 42 are values of t in radians, not angles seen from the centre. The chain is measured with
 * drawing::verifyNear against drawing::curveNear, because the distance to an ellipse has no simple
 * formula as it has for a circle.
 */
#include "drawing.h"

#include "dxf/dxfellipse.h"
#include "dxf/dxfline.h"

#include <QtTest>

#include <cmath>

using drawing::numbers;
using dxf::DxfEllipse;
using dxf::GroupMap;

// Lets the refusal table hold GroupMap values in its columns.
Q_DECLARE_METATYPE(GroupMap)

namespace {

constexpr int entityLine = 30;

std::unique_ptr<DxfEllipse> readEllipse(const GroupMap &groups, double tolerance = 0.1)
{
    auto ellipse = std::make_unique<DxfEllipse>(nullptr, tolerance);
    ellipse->read({ groups, entityLine });
    return ellipse;
}

// Centre (0, 0) with the major axis along X.
GroupMap flatEllipse(double ratio, double start, double end)
{
    return numbers(
        { { 10, 0 }, { 20, 0 }, { 11, 10 }, { 21, 0 }, { 40, ratio }, { 41, start }, { 42, end } });
}

} // namespace

class TestDxfEllipse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsMajorAxis();
    void cutsWholeEllipse_data();
    void cutsWholeEllipse();
    void cutsArcWithoutClosing_data();
    void cutsArcWithoutClosing();
    void cutsMirroredEllipse();
    void refusesUncuttableEllipse_data();
    void refusesUncuttableEllipse();
};

// The major axis along Y stands the ellipse upright.
void TestDxfEllipse::followsMajorAxis()
{
    // Codes 11 and 21 hold the major axis as a vector from the centre, not as a point of the
    // drawing: (0, 20) added to (50, 50) puts the start at (50, 70). The ratio 0.5 makes the minor
    // semi-axis 10, so X runs from 40 to 60.
    const auto ellipse = readEllipse(numbers({ { 10, 50 }, { 20, 50 }, { 11, 0 }, { 21, 20 },
        { 40, 0.5 }, { 41, 0 }, { 42, 2 * M_PI } }));
    QCOMPARE(ellipse->type(), int(dxf::DxfElement::Ellipse));
    QCOMPARE(ellipse->elements(), dxf::ElementList { ellipse.get() });
    const dxf::SegmentList &segments = ellipse->segments();
    QCOMPARE(segments.first().start(), QPointF(50, 70));
    QCOMPARE(segments.last().end(), QPointF(50, 70));
    double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9;
    for (const dxf::Chord &segment : segments) {
        // Looking at the ends alone is enough: the chain is closed, so each corner of it is the
        // end of some segment.
        left = std::min(left, segment.end().x());
        right = std::max(right, segment.end().x());
        bottom = std::min(bottom, segment.end().y());
        top = std::max(top, segment.end().y());
    }
    QVERIFY2(left >= 40 && left < 40.1 && right <= 60 && right > 59.9,
        qPrintable(QStringLiteral("X %1 to %2").arg(left).arg(right)));
    // The top is compared exactly because the chain starts and ends there. The other extremes may
    // fall between two chord ends and are met only within the tolerance.
    QVERIFY2(bottom >= 30 && bottom < 30.1 && top == 70,
        qPrintable(QStringLiteral("Y %1 to %2").arg(bottom).arg(top)));
    drawing::verifyNear(segments,
        drawing::curveNear(
            [](double t) { return QPointF(50 - 10 * std::sin(t), 50 + 20 * std::cos(t)); }, 0,
            2 * M_PI),
        0.1);
}

void TestDxfEllipse::cutsWholeEllipse_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<int>("chords");
    // The step of the circle of the major semi-axis: as many chords as for
    // that circle.
    QTest::newRow("ratio 1") << 1.0 << 0.0 << 0.1 << 23;
    // The ratio does not change the count. Squashing a circle's chords along one axis cannot make
    // them stray further, so the step for radius 10 still holds, though it is finer than a flat
    // ellipse needs.
    QTest::newRow("ratio 0.5") << 0.5 << 0.0 << 0.1 << 23;
    QTest::newRow("ratio 0.5 tol 0.001") << 0.5 << 0.0 << 0.001 << 223;
    QTest::newRow("ratio 0.2") << 0.2 << 0.0 << 0.1 << 23;
    QTest::newRow("from parameter 1") << 0.5 << 1.0 << 0.1 << 23;
}

void TestDxfEllipse::cutsWholeEllipse()
{
    QFETCH(double, ratio);
    QFETCH(double, start);
    QFETCH(double, tolerance);
    QFETCH(int, chords);
    const auto ellipse = readEllipse(flatEllipse(ratio, start, start + 2 * M_PI), tolerance);
    const dxf::SegmentList &segments = ellipse->segments();
    QCOMPARE(segments.size(), chords);
    // For ratio 0.5 and parameter 1 this is (5.40, 4.21), which is seen from the centre at about
    // 38 degrees and not at the 57 degrees of 1 radian.
    const QPointF first(10 * std::cos(start), 10 * ratio * std::sin(start));
    QCOMPARE(segments.first().start(), first);
    QCOMPARE(segments.last().end(), first);
    drawing::verifyNear(segments,
        drawing::curveNear(
            [ratio](double t) { return QPointF(10 * std::cos(t), 10 * ratio * std::sin(t)); }, 0,
            2 * M_PI),
        tolerance);
    const double left = ellipse->lowerCorner().x();
    QVERIFY2(left >= -10 && left <= -10 + tolerance, qPrintable(QString::number(left)));
}

void TestDxfEllipse::cutsArcWithoutClosing_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::newRow("upper half") << 0.5 << 0.0 << M_PI;
    QTest::newRow("upper half, ratio 0.2") << 0.2 << 0.0 << M_PI;
    // The end lies below the start, so the arc passes parameter 0 and sweeps 1.0 - 5.5 + 2 pi =
    // 1.78.
    QTest::newRow("across parameter 0") << 0.5 << 5.5 << 1.0;
    // One digit short of a whole turn is still an arc.
    QTest::newRow("nearly whole") << 0.5 << 0.0 << 6.28318;
    // Cut once: the blade must not go round the same ellipse again and again.
    QTest::newRow("past a whole turn") << 0.5 << 0.0 << 2 * M_PI + 1;
}

void TestDxfEllipse::cutsArcWithoutClosing()
{
    QFETCH(double, ratio);
    QFETCH(double, start);
    QFETCH(double, end);
    const auto ellipse = readEllipse(flatEllipse(ratio, start, end));
    const dxf::SegmentList &segments = ellipse->segments();
    auto at = [ratio](double t) { return QPointF(10 * std::cos(t), 10 * ratio * std::sin(t)); };
    QCOMPARE(segments.first().start(), at(start));
    // The curve repeats every 2 pi, so this point is the same whether or not whole turns were
    // taken off the end.
    QCOMPARE(segments.last().end(), at(end));
    // An end below the start gains one turn, then whole turns are dropped: 0 to 2 pi + 1 leaves a
    // sweep of 1, and the chain may cover only that much.
    const double sweep = std::fmod(end > start ? end - start : end - start + 2 * M_PI, 2 * M_PI);
    // A whole turn takes 23 chords with this semi-axis and tolerance, so an arc may not take more.
    QVERIFY(segments.size() <= 23);
    drawing::verifyNear(segments, drawing::curveNear(at, start, start + sweep), 0.1);
}

// Seen from -Z the minor axis points the other way: the ellipse runs
// clockwise from the end of its major axis.
void TestDxfEllipse::cutsMirroredEllipse()
{
    GroupMap groups = flatEllipse(0.5, 0, M_PI / 2);
    groups.insert(numbers({ { 210, 0 }, { 220, 0 }, { 230, -1 } }));
    const auto ellipse = readEllipse(groups);
    // Unlike the mirrored arc of a circle, the major axis keeps its X here: the start stays at
    // (10, 0) and only the minor axis flips, which brings the quarter's end to (0, -5).
    QCOMPARE(ellipse->segments().first().start(), QPointF(10, 0));
    QCOMPARE(ellipse->segments().last().end(), QPointF(0, -5));
    drawing::verifyNear(ellipse->segments(),
        drawing::curveNear(
            [](double t) { return QPointF(10 * std::cos(t), -5 * std::sin(t)); }, 0, M_PI / 2),
        0.1);
}

void TestDxfEllipse::refusesUncuttableEllipse_data()
{
    QTest::addColumn<GroupMap>("groups");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QString>("reason");
    const GroupMap whole = flatEllipse(0.5, 0, 2 * M_PI);
    // All seven codes are required. There is no default for the parameters 41 and 42, whereas an
    // ARC without its angles is cut as a whole circle.
    for (const int code : { 10, 20, 11, 21, 40, 41, 42 }) {
        GroupMap missing = whole;
        missing.remove(code);
        QTest::addRow("no code %d", code)
            << missing << 0.1 << QStringLiteral("group code %1 is missing").arg(code);
    }
    GroupMap notANumber = whole;
    notANumber.insert(40, "nan");
    QTest::newRow("ratio nan") << notANumber << 0.1 << "group code 40";
    QTest::newRow("ratio 0") << flatEllipse(0, 0, 2 * M_PI) << 0.1 << "semi-axes";
    // The minor semi-axis is 10 * 0.001 = 0.01, less than half the tolerance (0.05).
    QTest::newRow("minor below half tol") << flatEllipse(0.001, 0, 2 * M_PI) << 0.1 << "semi-axes";
    QTest::newRow("tolerance 0") << whole << 0.0 << "arc tolerance";
    // So fine a tolerance would take about 7 million chords.
    QTest::newRow("too many chords") << whole << 1e-12 << "chords";
}

void TestDxfEllipse::refusesUncuttableEllipse()
{
    QFETCH(GroupMap, groups);
    QFETCH(double, tolerance);
    QFETCH(QString, reason);
    // If nothing is thrown the text is empty, and the check of its beginning then fails the test.
    const QString refusal = drawing::refusal([&] { readEllipse(groups, tolerance); });
    QVERIFY2(refusal.startsWith("ELLIPSE at line 30: "), qPrintable(refusal));
    QVERIFY2(refusal.contains(reason), qPrintable(refusal));
}

QTEST_GUILESS_MAIN(TestDxfEllipse)
#include "tst_dxfellipse.moc"
