/*
 * Checks how a polyline's vertices, bulges and group codes become a chain of straight chords, and
 * which input is refused. Each test goes through readPolyline, which fills an EntityInput, has a
 * DxfPolyline read it and hands the polyline back. The tests then look at its segments and lower
 * corner, or at the text of the refusal. The _data slots supply rows to the slot of the same name.
 * Arcs are measured by their distance from the true circle, since cut points depend on the
 * tolerance.
 */
#include "drawing.h"

#include "dxf/dxfline.h"
#include "dxf/dxfpolyline.h"

#include <QtTest>

#include <cmath>

using drawing::circleAbout;
using drawing::numbers;
using dxf::DxfPolyline;
using dxf::GroupMap;
using dxf::PolylineVertex;

using Vertices = QVector<PolylineVertex>;
// QTest keeps column values in a QVariant, so addColumn and QFETCH need these types declared as
// metatypes, outside any namespace.
Q_DECLARE_METATYPE(GroupMap)
Q_DECLARE_METATYPE(Vertices)

namespace {

constexpr int entityLine = 12;

// Takes the groups apart from the vertices, so a test can give a count in group 90 that disagrees
// with the list or is absent.
std::unique_ptr<DxfPolyline> readPolyline(
    const Vertices &vertices, const GroupMap &groups, double tolerance = 0.1)
{
    dxf::EntityInput input(groups, entityLine);
    input.vertices = vertices;
    auto polyline = std::make_unique<DxfPolyline>(nullptr, tolerance);
    polyline->read(input);
    return polyline;
}

// Derives group 90 from the list itself, so count and vertices agree; flags go to group 70.
std::unique_ptr<DxfPolyline> readPolyline(const Vertices &vertices, int flags = 0)
{
    return readPolyline(vertices, numbers({ { 90, vertices.size() }, { 70, flags } }));
}

const Vertices square { { { 0, 0 } }, { { 10, 0 } }, { { 10, 10 } }, { { 0, 10 } } };

} // namespace

class TestDxfPolyline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closesOnBitZero_data();
    void closesOnBitZero();
    void usesCountedVertices();
    void cutsBulgeAsArc_data();
    void cutsBulgeAsArc();
    void cutsQuarterBulgeWithinTolerance();
    void closesThroughLastBulge();
    void keepsLowerCorner();
    void refusesUncuttablePolyline_data();
    void refusesUncuttablePolyline();
};

void TestDxfPolyline::closesOnBitZero_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("segments");
    QTest::newRow("closed") << 1 << 4;
    QTest::newRow("open") << 0 << 3;
    // Linetype generation alone must not add a cut through the part.
    QTest::newRow("linetype generation") << 128 << 3;
    // 129 is 128 + 1, so bit 0 is set and the fourth side appears, whatever the higher bit says.
    QTest::newRow("closed with linetype generation") << 129 << 4;
}

void TestDxfPolyline::closesOnBitZero()
{
    QFETCH(int, flags);
    QFETCH(int, segments);
    const auto polyline = readPolyline(square, flags);
    QCOMPARE(polyline->type(), int(dxf::DxfElement::Polyline));
    QCOMPARE(polyline->elements(), dxf::ElementList { polyline.get() });
    const dxf::SegmentList &chain = polyline->segments();
    // A failed QCOMPARE returns from the test, so the loop below cannot index past the end of
    // square.
    QCOMPARE(chain.size(), segments);
    for (int i = 0; i < chain.size(); ++i) {
        QCOMPARE(chain[i].start(), square[i].point);
        // The remainder matters for the closing side only: at i = 3, (3 + 1) % 4 is 0 and the
        // chord must end at the first corner.
        QCOMPARE(chain[i].end(), square[(i + 1) % square.size()].point);
    }
}

void TestDxfPolyline::usesCountedVertices()
{
    // Group 90 counts three of the four vertices held, so the last is left out: two sides, ending
    // at (10, 10). Without group 70 the chain stays open.
    const auto three = readPolyline(square, numbers({ { 90, 3 } }));
    QCOMPARE(three->segments().size(), 2);
    QCOMPARE(three->segments().last().end(), QPointF(10, 10));

    // One vertex, closed: a chain of one point.
    const auto one = readPolyline({ { { 2, 3 } } }, 1);
    QCOMPARE(one->segments().size(), 1);
    QCOMPARE(one->segments().first().start(), QPointF(2, 3));
    QCOMPARE(one->segments().first().end(), QPointF(2, 3));

    // A count of zero is no error, even with the closed flag: the chain is empty and the lower
    // corner is the origin.
    const auto none = readPolyline({}, 1);
    QVERIFY(none->segments().isEmpty());
    QCOMPARE(none->lowerCorner(), QPointF(0, 0));
}

// A bulge is the tangent of a quarter of the arc's angle, so 1 is a half circle. From (0, 0) to
// (10, 0) that gives centre (5, 0) and radius 5. Counter-clockwise passes below the chord, through
// (5, -5); -1 passes above it.
void TestDxfPolyline::cutsBulgeAsArc_data()
{
    QTest::addColumn<GroupMap>("groups");
    QTest::addColumn<double>("bulge");
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<QPointF>("farthest");
    const GroupMap twoVertices = numbers({ { 90, 2 } });
    GroupMap mirrored = twoVertices;
    // An extrusion of (0, 0, -1) negates X and leaves Y alone, so the end moves to (-10, 0) while
    // the arc stays below the chord.
    mirrored.insert(numbers({ { 210, 0 }, { 220, 0 }, { 230, -1 } }));
    QTest::newRow("counter-clockwise")
        << twoVertices << 1.0 << QPointF(10, 0) << QPointF(5, 0) << QPointF(5, -5);
    QTest::newRow("clockwise") << twoVertices << -1.0 << QPointF(10, 0) << QPointF(5, 0)
                               << QPointF(5, 5);
    QTest::newRow("mirrored") << mirrored << 1.0 << QPointF(-10, 0) << QPointF(-5, 0)
                              << QPointF(-5, -5);
}

void TestDxfPolyline::cutsBulgeAsArc()
{
    QFETCH(GroupMap, groups);
    QFETCH(double, bulge);
    QFETCH(QPointF, end);
    QFETCH(QPointF, centre);
    QFETCH(QPointF, farthest);
    const auto polyline = readPolyline({ { { 0, 0 }, bulge }, { { 10, 0 } } }, groups);
    const dxf::SegmentList &chain = polyline->segments();
    QVERIFY(chain.size() > 4);
    QCOMPARE(chain.first().start(), QPointF(0, 0));
    QCOMPARE(chain.last().end(), end);
    drawing::verifyNear(chain, circleAbout(centre, 5), 0.1);
    // Every point lies on the bulge's side of the chord, one of them near
    // the top of the half circle.
    double nearest = 1e9;
    for (const dxf::Chord &segment : chain) {
        // Distance from the circle would accept either half, so the sign of Y picks the right one.
        // The last end has Y 0 and a product of 0, hence >= and not >.
        QVERIFY(segment.end().y() * farthest.y() >= 0);
        nearest = std::min(nearest,
            std::hypot(segment.end().x() - farthest.x(), segment.end().y() - farthest.y()));
    }
    // A chord at most 0.1 away from a circle of radius 5 is about 2 long at most, so some end must
    // fall within 1 of the top.
    QVERIFY2(nearest < 1, qPrintable(QString::number(nearest)));
}

// bulge tan(22.5 degrees): a quarter circle about the origin, cut like an
// ARC of radius 10 from 0 to 90 degrees.
void TestDxfPolyline::cutsQuarterBulgeWithinTolerance()
{
    const auto polyline = readPolyline(
        { { { 10, 0 }, std::tan(M_PI / 8) }, { { 0, 10 } } }, numbers({ { 90, 2 } }));
    // At radius 10 and tolerance 0.1 one chord may span 2 * acos(1 - 0.1 / 10), about 16.2
    // degrees. 90 / 16.2 is 5.6, rounded up to 6.
    QCOMPARE(polyline->segments().size(), 6);
    drawing::verifyNear(polyline->segments(), circleAbout({ 0, 0 }, 10), 0.1);
    QCOMPARE(polyline->segments().last().end(), QPointF(0, 10));

    // An arc lower than the tolerance is its chord.
    const auto flat = readPolyline({ { { 0, 0 }, 0.01 }, { { 10, 0 } } }, numbers({ { 90, 2 } }));
    // The arc's height is the bulge times half the chord: 0.01 * 5 = 0.05, under the default
    // tolerance of 0.1.
    QCOMPARE(flat->segments().size(), 1);
}

// A slot: straight sides and half-circle ends, the last one on the closing
// stretch, whose arc also counts for the lower corner.
void TestDxfPolyline::closesThroughLastBulge()
{
    const auto slot
        = readPolyline({ { { 0, 0 } }, { { 20, 0 }, 1 }, { { 20, 10 } }, { { 0, 10 }, 1 } }, 1);
    const dxf::SegmentList &chain = slot->segments();
    QCOMPARE(chain.first().start(), QPointF(0, 0));
    QCOMPARE(chain.last().end(), QPointF(0, 0));
    const QPointF corner = slot->lowerCorner();
    // The closing half circle reaches x = -5 at y = 5. The range leaves room for a corner taken
    // from cut points, which may stop just short of that.
    QVERIFY2(corner.x() < -4.9 && corner.x() >= -5 && corner.y() == 0,
        qPrintable(QStringLiteral("(%1, %2)").arg(corner.x()).arg(corner.y())));
    // Distance from the ideal slot, chosen by X: the right half circle beyond 20, the left one
    // below 0, and between them the nearer of the sides y = 0 and y = 10.
    auto distance = [](const QPointF &point) {
        if (point.x() > 20)
            return circleAbout({ 20, 5 }, 5)(point);
        if (point.x() < 0)
            return circleAbout({ 0, 5 }, 5)(point);
        return std::min(std::abs(point.y()), std::abs(point.y() - 10));
    };
    drawing::verifyNear(chain, distance, 0.1);
}

// X and Y are taken separately, so the corner (-3, -2) is no vertex of the line. The origin counts
// too: with all coordinates positive the corner stays at (0, 0).
void TestDxfPolyline::keepsLowerCorner()
{
    const auto polyline = readPolyline({ { { -3, 7 } }, { { 5, -2 } } });
    QCOMPARE(polyline->lowerCorner(), QPointF(-3, -2));
    const auto positive = readPolyline({ { { 3, 7 } }, { { 5, 2 } } });
    QCOMPARE(positive->lowerCorner(), QPointF(0, 0));
}

void TestDxfPolyline::refusesUncuttablePolyline_data()
{
    QTest::addColumn<Vertices>("vertices");
    QTest::addColumn<GroupMap>("groups");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QString>("reason");
    const Vertices bulged { { { 0, 0 }, 1 }, { { 10, 0 } } };
    QTest::newRow("count 5, four vertices")
        << square << numbers({ { 90, 5 } }) << 0.1 << "counts 5 vertices but holds 4";
    QTest::newRow("no count") << square << GroupMap {} << 0.1 << "group code 90";
    QTest::newRow("negative count") << square << numbers({ { 90, -1 } }) << 0.1 << "counts -1";
    // NaN marks a coordinate as absent. Messages number vertices from 1, so index 1 is reported as
    // vertex 2.
    QTest::newRow("vertex without Y") << Vertices { { { 0, 0 } }, { { 1, qQNaN() } } }
                                      << numbers({ { 90, 2 } }) << 0.1 << "the Y of vertex 2";
    QTest::newRow("infinite bulge") << Vertices { { { 0, 0 }, qInf() }, { { 1, 1 } } }
                                    << numbers({ { 90, 2 } }) << 0.1 << "the bulge of vertex 1";
    QTest::newRow("bulge at tolerance 0")
        << bulged << numbers({ { 90, 2 } }) << 0.0 << "arc tolerance";
    // A half circle of radius 5e11 at tolerance 0.05 would need over three million chords.
    QTest::newRow("too many chords") << Vertices { { { 0, 0 }, 1 }, { { 1e12, 0 } } }
                                     << numbers({ { 90, 2 } }) << 0.05 << "chords";
    // This extrusion points along X, so the polyline does not lie in the drawing plane; only the
    // tilt is wrong here, as the count matches.
    QTest::newRow("tilted extrusion")
        << square << numbers({ { 90, 4 }, { 210, 1 }, { 230, 0 } }) << 0.1 << "extrusion";
}

void TestDxfPolyline::refusesUncuttablePolyline()
{
    QFETCH(Vertices, vertices);
    QFETCH(GroupMap, groups);
    QFETCH(double, tolerance);
    QFETCH(QString, reason);
    const QString refusal = drawing::refusal([&] { readPolyline(vertices, groups, tolerance); });
    // The prefix shows that the message names the entity and the line handed to EntityInput; the
    // reason then tells the rows apart.
    QVERIFY2(refusal.startsWith("LWPOLYLINE at line 12: "), qPrintable(refusal));
    QVERIFY2(refusal.contains(reason), qPrintable(refusal));
}

// The class has Q_OBJECT in a .cpp file, so moc's output must be included here, after the class
// definition.
QTEST_GUILESS_MAIN(TestDxfPolyline)
#include "tst_dxfpolyline.moc"
