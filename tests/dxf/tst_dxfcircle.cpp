/*
 * Checks how circles and arcs become chords by reading them straight from group codes, with no
 * parser in between. Most cases go through readCircle, which sets the tolerance when it builds the
 * element and then reads the groups into it. The chain is then compared with the true curve by
 * drawing::verifyNear, and its count, ends and direction are checked apart from that, since a
 * chain can lie near the circle and still be wrong. Input that cannot be cut must throw a text
 * naming the entity and its line, and leave no segments behind.
 */
#include "drawing.h"

#include "dxf/dxfcircle.h"
#include "dxf/dxfline.h"

#include <QtTest>

#include <cmath>

using drawing::circleAbout;
using drawing::numbers;
using dxf::DxfCircle;
using dxf::DxfElement;
using dxf::GroupMap;

// The data tables carry GroupMap values through QVariant, which needs the type declared. The macro
// specializes a Qt template, so it stands at file scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(GroupMap)

namespace {

constexpr int entityLine = 7;

std::unique_ptr<DxfCircle> readCircle(
    DxfElement::Type type, const GroupMap &groups, double tolerance)
{
    auto circle = std::make_unique<DxfCircle>(type, nullptr, tolerance);
    circle->read({ groups, entityLine });
    return circle;
}

// Counter-clockwise angle of the point about the centre, in degrees.
double angleAbout(QPointF centre, QPointF point)
{
    // atan2 gives -180 to 180, so a run of angles jumps where it crosses -X; callers that compare
    // angles in turn have to allow for that.
    return qRadiansToDegrees(std::atan2(point.y() - centre.y(), point.x() - centre.x()));
}

} // namespace

class TestDxfCircle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cutsClosedCircle();
    void cutsCircleWithinTolerance_data();
    void cutsCircleWithinTolerance();
    void cutsArc_data();
    void cutsArc();
    void cutsMirroredArc();
    void ignoresZAndThickness();
    void refusesUncuttableCircle_data();
    void refusesUncuttableCircle();
};

void TestDxfCircle::cutsClosedCircle()
{
    const auto circle
        = readCircle(DxfElement::Circle, numbers({ { 10, 5 }, { 20, 5 }, { 40, 2 } }), 0.1);
    QCOMPARE(circle->type(), int(DxfElement::Circle));
    QCOMPARE(circle->lineNumber(), entityLine);
    QCOMPARE(circle->elements(), dxf::ElementList { circle.get() });
    const dxf::SegmentList &segments = circle->segments();
    QVERIFY(segments.size() > 4);
    QCOMPARE(segments.first().start(), QPointF(7, 5));
    QCOMPARE(segments.last().end(), QPointF(7, 5));
    // The corner of a circle does not rise above the origin: this one reaches down only to (3, 3),
    // yet its corner is (0, 0).
    QCOMPARE(circle->lowerCorner(), QPointF(0, 0));
    drawing::verifyNear(segments, circleAbout({ 5, 5 }, 2), 0.1);
}

void TestDxfCircle::cutsCircleWithinTolerance_data()
{
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<int>("chords");
    // A chord over the angle a strays from its circle by r(1 - cos(a / 2)). For radius 10 and
    // tolerance 0.1 the widest step is 2 acos(0.99) = 0.283 rad, and 6.283 / 0.283 = 22.2 is
    // rounded up to 23 chords. A tolerance 100 times finer takes about 10 times as many.
    QTest::newRow("r10 tol 0.1") << QPointF(0, 0) << 10.0 << 0.1 << 23;
    QTest::newRow("r10 tol 0.001") << QPointF(0, 0) << 10.0 << 0.001 << 223;
    QTest::newRow("below zero") << QPointF(-10, -10) << 5.0 << 0.1 << 16;
    // One step spans the whole turn: the whole circle lies within the
    // tolerance of its first point.
    QTest::newRow("half the tolerance") << QPointF(3, 3) << 0.05 << 0.1 << 1;
}

void TestDxfCircle::cutsCircleWithinTolerance()
{
    QFETCH(QPointF, centre);
    QFETCH(double, radius);
    QFETCH(double, tolerance);
    QFETCH(int, chords);
    const auto circle = readCircle(DxfElement::Circle,
        numbers({ { 10, centre.x() }, { 20, centre.y() }, { 40, radius } }), tolerance);
    const dxf::SegmentList &segments = circle->segments();
    QCOMPARE(segments.size(), chords);
    QCOMPARE(segments.last().end(), segments.first().start());
    drawing::verifyNear(segments, circleAbout(centre, radius), tolerance);
    // The lowest point of the chain lies on the circle's bottom-left chords.
    const QPointF corner = circle->lowerCorner();
    // The origin counts as a point too, hence the 0.0. Chord ends lie on the circle, so the corner
    // cannot pass its lowest reach. The nearest chord end is at most half a step away, which costs
    // no more than the tolerance.
    const QPointF lowest(std::min(centre.x() - radius, 0.0), std::min(centre.y() - radius, 0.0));
    QVERIFY2(corner.x() >= lowest.x() && corner.x() <= lowest.x() + tolerance
            && corner.y() >= lowest.y() && corner.y() <= lowest.y() + tolerance,
        qPrintable(QStringLiteral("corner (%1, %2)").arg(corner.x()).arg(corner.y())));
}

void TestDxfCircle::cutsArc_data()
{
    QTest::addColumn<GroupMap>("groups");
    QTest::addColumn<int>("chords");
    QTest::addColumn<double>("startAngle");
    QTest::addColumn<double>("endAngle");
    // cutsArc repeats this centre and radius as constants, so change them together.
    const GroupMap centre = numbers({ { 10, 3 }, { 20, 4 }, { 40, 10 } });
    auto arc = [&centre](std::initializer_list<std::pair<int, double>> angles) {
        GroupMap groups = centre;
        groups.insert(numbers(angles));
        return groups;
    };
    // It ends on 90 degrees, not a step beyond it where the cut would leave
    // the contour.
    QTest::newRow("quarter") << arc({ { 50, 0 }, { 51, 90 } }) << 6 << 0.0 << 90.0;
    // A start greater than the end means the arc crosses +X: 350 to 10 sweeps 20 degrees. The
    // expected start is written as -10 so that the expected angles still grow from start to end.
    QTest::newRow("across +X") << arc({ { 50, 350 }, { 51, 10 } }) << 2 << -10.0 << 10.0;
    // Equal angles make an empty arc, not a whole circle.
    QTest::newRow("start equals end") << arc({ { 50, 45 }, { 51, 45 } }) << 0 << 45.0 << 45.0;
    // -1 is also what DxfElement::doubleValue returns for a missing code, so an angle of -1 counts
    // as not given: 0 for the start, 360 for the end.
    QTest::newRow("start -1 reads 0") << arc({ { 50, -1 }, { 51, 90 } }) << 6 << 0.0 << 90.0;
    QTest::newRow("end -1 reads 360") << arc({ { 50, 270 }, { 51, -1 } }) << 6 << -90.0 << 0.0;
    QTest::newRow("no angles") << centre << 23 << 0.0 << 360.0;
    // Cut once: the blade must not go round the same arc again and again.
    QTest::newRow("past a whole turn") << arc({ { 50, 0 }, { 51, 450 } }) << 6 << 0.0 << 90.0;
    // The sweep of 36000 degrees is cut down to one whole turn, not to nothing, though it is an
    // exact multiple of 360.
    QTest::newRow("many turns") << arc({ { 50, 10 }, { 51, 36010 } }) << 23 << 10.0 << 370.0;
}

void TestDxfCircle::cutsArc()
{
    QFETCH(GroupMap, groups);
    QFETCH(int, chords);
    QFETCH(double, startAngle);
    QFETCH(double, endAngle);
    const QPointF centre(3, 4);
    const auto arc = readCircle(DxfElement::Arc, groups, 0.1);
    QCOMPARE(arc->type(), int(DxfElement::Arc));
    const dxf::SegmentList &segments = arc->segments();
    QCOMPARE(segments.size(), chords);
    // An empty chain has no first or last segment to look at, so the test must stop here.
    if (chords == 0) {
        QCOMPARE(arc->lowerCorner(), QPointF(0, 0));
        return;
    }
    drawing::verifyNear(segments, circleAbout(centre, 10), 0.1);
    auto onCircle = [&centre](double degrees) {
        return centre
            + 10
            * QPointF(std::cos(qDegreesToRadians(degrees)), std::sin(qDegreesToRadians(degrees)));
    };
    QCOMPARE(segments.first().start(), onCircle(startAngle));
    QCOMPARE(segments.last().end(), onCircle(endAngle));
    // Counter-clockwise throughout, and never past either end.
    double previous = startAngle;
    for (const dxf::Chord &segment : segments) {
        double angle = angleAbout(centre, segment.end());
        // Brings the angle from atan2 back into the growing run. On a whole circle from 0 the last
        // end reads as 0 again and becomes 360. The 1e-9 keeps rounding from adding a turn too
        // many.
        while (angle < previous - 1e-9)
            angle += 360;
        // The strict comparison also rejects chords of no length.
        QVERIFY2(angle > previous && angle <= endAngle + 1e-9, qPrintable(QString::number(angle)));
        previous = angle;
    }
}

// Mirrored CAD curves come with extrusion (0, 0, -1): seen from above the
// centre lies at -X and the arc runs clockwise.
void TestDxfCircle::cutsMirroredArc()
{
    const auto arc = readCircle(DxfElement::Arc,
        numbers({ { 10, 10 }, { 20, 0 }, { 40, 10 }, { 50, 0 }, { 51, 90 }, { 210, 0 }, { 220, 0 },
            { 230, -1 } }),
        0.1);
    const dxf::SegmentList &segments = arc->segments();
    QCOMPARE(segments.size(), 6);
    // Mirroring negates X: the start at angle 0 is (20, 0) in the arc's own plane and (-20, 0)
    // seen from above. The end at 90 degrees goes from (10, 10) to (-10, 10).
    QCOMPARE(segments.first().start(), QPointF(-20, 0));
    QCOMPARE(segments.last().end(), QPointF(-10, 10));
    drawing::verifyNear(segments, circleAbout({ -10, 0 }, 10), 0.1);
    for (const dxf::Chord &segment : segments) {
        // The angles fall from 180 to 90, away from the jump of atan2, so they compare without any
        // correction.
        QVERIFY(angleAbout({ -10, 0 }, segment.end()) < angleAbout({ -10, 0 }, segment.start()));
    }
    QCOMPARE(arc->lowerCorner(), QPointF(-20, 0));

    // Code 230 alone is enough to mirror; 210 and 220 may be absent.
    const auto circle = readCircle(
        DxfElement::Circle, numbers({ { 10, 10 }, { 20, 0 }, { 40, 10 }, { 230, -1 } }), 0.1);
    drawing::verifyNear(circle->segments(), circleAbout({ -10, 0 }, 10), 0.1);
}

void TestDxfCircle::ignoresZAndThickness()
{
    const GroupMap plain = numbers({ { 10, 1 }, { 20, 2 }, { 40, 3 }, { 50, 10 }, { 51, 200 } });
    GroupMap decorated = plain;
    // An extrusion of (0, 0, 1) written out must cut the same as none at all.
    decorated.insert(numbers({ { 30, 5 }, { 39, 2 }, { 210, 0 }, { 220, 0 }, { 230, 1 } }));
    const auto expected = readCircle(DxfElement::Arc, plain, 0.05);
    const auto actual = readCircle(DxfElement::Arc, decorated, 0.05);
    QCOMPARE(actual->segments().size(), expected->segments().size());
    for (int i = 0; i < expected->segments().size(); ++i)
        QCOMPARE(actual->segments()[i].end(), expected->segments()[i].end());
}

void TestDxfCircle::refusesUncuttableCircle_data()
{
    QTest::addColumn<GroupMap>("groups");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QString>("reason");
    const GroupMap centre = numbers({ { 10, 0 }, { 20, 0 } });
    auto with = [&centre](int code, const QString &text) {
        GroupMap groups = centre;
        groups.insert(code, text);
        return groups;
    };
    QTest::newRow("radius nan") << with(40, "nan") << 0.05 << "group code 40";
    QTest::newRow("radius inf") << with(40, "inf") << 0.05 << "group code 40";
    QTest::newRow("radius 1e400") << with(40, "1e400") << 0.05 << "group code 40";
    QTest::newRow("radius letters") << with(40, "abc") << 0.05 << "group code 40";
    // A finite number, so it gets past the number check, but at this tolerance it would take some
    // 300 million chords.
    QTest::newRow("radius 1e15") << with(40, "1e15") << 0.05 << "chords";
    QTest::newRow("radius 0") << with(40, "0") << 0.05 << "radius";
    QTest::newRow("radius -1") << with(40, "-1") << 0.05 << "radius";
    // The limit is half the tolerance, here 0.025. A radius of exactly half is still cut, as the
    // one-chord row above shows.
    QTest::newRow("radius below half tol") << with(40, "0.02") << 0.05 << "radius";
    QTest::newRow("no radius") << centre << 0.05 << "group code 40 is missing";
    QTest::newRow("no centre Y") << numbers({ { 10, 0 }, { 40, 5 } }) << 0.05
                                 << "group code 20 is missing";
    QTest::newRow("tolerance 0") << with(40, "5") << 0.0 << "arc tolerance";
    QTest::newRow("tolerance -0.1") << with(40, "5") << -0.1 << "arc tolerance";
    QTest::newRow("tolerance nan") << with(40, "5") << qQNaN() << "arc tolerance";
    GroupMap tilted = with(40, "5");
    // The vector has length 1 (0.36 + 0.64), so it is the tilt that is refused and not the length.
    tilted.insert(numbers({ { 210, 0.6 }, { 220, 0 }, { 230, 0.8 } }));
    QTest::newRow("tilted extrusion") << tilted << 0.05 << "extrusion";
    GroupMap zero = with(40, "5");
    zero.insert(numbers({ { 210, 0 }, { 220, 0 }, { 230, 0 } }));
    QTest::newRow("zero extrusion") << zero << 0.05 << "extrusion";
}

void TestDxfCircle::refusesUncuttableCircle()
{
    QFETCH(GroupMap, groups);
    QFETCH(double, tolerance);
    QFETCH(QString, reason);
    // Each row serves both types because an arc without codes 50 and 51 is a whole turn, so
    // missing angles are not what gets it refused.
    for (const DxfElement::Type type : { DxfElement::Circle, DxfElement::Arc }) {
        DxfCircle circle(type, nullptr, tolerance);
        const QString refusal = drawing::refusal([&] { circle.read({ groups, entityLine }); });
        QVERIFY2(refusal.startsWith(
                     type == DxfElement::Circle ? "CIRCLE at line 7: " : "ARC at line 7: "),
            qPrintable(refusal));
        QVERIFY2(refusal.contains(reason), qPrintable(refusal));
        // A caller that catches the refusal must not find half a curve to cut.
        QVERIFY(circle.segments().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestDxfCircle)
#include "tst_dxfcircle.moc"
