/*
 * Checks how spline control points, knots and weights become a chain of straight chords, and which
 * splines are refused. Without knots the control polygon is cut piece by piece; with knots the
 * chain must follow the B-spline they define. readSpline builds the entity for both cases, and
 * deBoor supplies an independent curve to measure the chords against. The simple spline classes
 * are also cut directly, to show that the entity yields the same number of chords. The _data slots
 * feed their rows to the slot of the same name.
 */
#include "drawing.h"

#include "dxf/dxfline.h"
#include "dxf/dxfspline.h"
#include "dxf/simplespline.h"

#include <QtTest>

#include <cmath>

using drawing::numbers;
using dxf::DxfSpline;
using dxf::GroupMap;

using Points = QVector<QPointF>;
using Numbers = QVector<double>;
// Needed for the QVariant storage behind addColumn and QFETCH, which take these types as columns.
Q_DECLARE_METATYPE(GroupMap)
Q_DECLARE_METATYPE(Points)
Q_DECLARE_METATYPE(Numbers)

namespace {

constexpr int entityLine = 44;

// Group 73 is derived from the list, so the point count agrees with the points. Knots and weights
// are passed as they are, which lets a test make them too short; left empty, they select the cut
// without knots.
std::unique_ptr<DxfSpline> readSpline(int degree, const Points &points, double tolerance,
    const Numbers &knots = {}, const Numbers &weights = {})
{
    dxf::EntityInput input(numbers({ { 71, degree }, { 73, points.size() } }), entityLine);
    input.controlPoints = points;
    input.knots = knots;
    input.weights = weights;
    auto spline = std::make_unique<DxfSpline>(nullptr, tolerance);
    spline->read(input);
    return spline;
}

// The textbook evaluation of a rational B-spline at u, in homogeneous
// coordinates, written apart from the converter to check it.
QPointF deBoor(
    int degree, const Points &points, const Numbers &knots, const Numbers &weights, double u)
{
    // Finds the last stretch whose first knot is not above u. The bound on points.size() keeps the
    // end of the curve in the last real stretch: with seven points and knots 0 0 0 0 1 2 3 4 4 4
    // 4, u = 4 stops at span 6, the stretch from 3 to 4.
    int span = degree;
    while (span + 1 < points.size() && knots[span + 1] <= u)
        ++span;
    // Four rows hold degree + 1 points, so degree 3 is the highest this can take. The columns are
    // X times weight, Y times weight, and the weight.
    double d[4][3];
    for (int j = 0; j <= degree; ++j) {
        const int i = span - degree + j;
        const double w = weights.isEmpty() ? 1 : weights[i];
        d[j][0] = points[i].x() * w;
        d[j][1] = points[i].y() * w;
        d[j][2] = w;
    }
    for (int r = 1; r <= degree; ++r) {
        // Runs downwards because d[j - 1] must still hold the value of the previous round when
        // d[j] is blended.
        for (int j = degree; j >= r; --j) {
            const int i = span - degree + j;
            // Both knots enclose the stretch found above, so the divisor is above zero as long as
            // that stretch has a length.
            const double alpha = (u - knots[i]) / (knots[i + degree + 1 - r] - knots[i]);
            for (int c = 0; c < 3; ++c)
                d[j][c] = (1 - alpha) * d[j - 1][c] + alpha * d[j][c];
        }
    }
    // Dividing by the blended weight leads back from homogeneous to plane coordinates.
    return { d[degree][0] / d[degree][2], d[degree][1] / d[degree][2] };
}

const Points arch { { 0, 0 }, { 0, 10 }, { 10, 10 }, { 10, 0 } };
// A zigzag of 3 + 3 + 1 points: two cubic pieces that share the point at index 3.
const Points seven { { 0, 0 }, { 5, 10 }, { 10, 0 }, { 15, 10 }, { 20, 0 }, { 25, 10 }, { 30, 0 } };

} // namespace

class TestDxfSpline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void halvesSimpleSpline_data();
    void halvesSimpleSpline();
    void cutsControlPolygon_data();
    void cutsControlPolygon();
    void followsKnots_data();
    void followsKnots();
    void cutsBezierKnotsAsPolygon();
    void refusesUncuttableSpline_data();
    void refusesUncuttableSpline();
};

// Halving doubles the chords, so each expected count is a power of two: 16 is four rounds, 128 is
// seven.
void TestDxfSpline::halvesSimpleSpline_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<int>("chords");
    const Points square { { 0, 0 }, { 10, 10 }, { 20, 0 } };
    QTest::newRow("cubic tol 1") << arch << 1.0 << 4;
    QTest::newRow("cubic tol 0.1") << arch << 0.1 << 16;
    QTest::newRow("cubic tol 0.001") << arch << 0.001 << 128;
    QTest::newRow("square tol 1") << square << 1.0 << 4;
    QTest::newRow("square tol 0.1") << square << 0.1 << 16;
    QTest::newRow("square tol 0.001") << square << 0.001 << 128;
    // The inner points sit exactly at the thirds of the chord, so nothing needs halving and one
    // chord is left.
    QTest::newRow("even straight line")
        << Points { { 0, 0 }, { 10.0 / 3, 0 }, { 20.0 / 3, 0 }, { 10, 0 } } << 0.1 << 1;
    // Straight, but the test looks at thirds: halved nonetheless.
    QTest::newRow("bunched straight line")
        << Points { { 0, 0 }, { 5, 0 }, { 5, 0 }, { 10, 0 } } << 0.1 << 8;
}

void TestDxfSpline::halvesSimpleSpline()
{
    QFETCH(Points, points);
    QFETCH(double, tolerance);
    QFETCH(int, chords);
    std::unique_ptr<dxf::SimpleSpline> piece;
    if (points.size() == 3)
        piece = std::make_unique<dxf::SquareSimpleSpline>(points[0], points[1], points[2]);
    else
        piece
            = std::make_unique<dxf::CubicSimpleSpline>(points[0], points[1], points[2], points[3]);
    const dxf::SegmentChain chain = piece->lines(tolerance);
    QCOMPARE(chain.segments.size(), chords);
    QCOMPARE(chain.segments.first().start(), points.first());
    QCOMPARE(chain.segments.last().end(), points.last());

    // The SPLINE entity of the same points gives the same chords.
    const auto spline = readSpline(points.size() - 1, points, tolerance);
    // Degree points.size() - 1 makes the whole list a single piece: three points are read as
    // degree 2, four as degree 3.
    QCOMPARE(spline->segments().size(), chords);
    QCOMPARE(spline->type(), int(dxf::DxfElement::Spline));
    QCOMPARE(spline->elements(), dxf::ElementList { spline.get() });
}

void TestDxfSpline::cutsControlPolygon_data()
{
    QTest::addColumn<int>("degree");
    QTest::addColumn<Points>("points");
    QTest::addColumn<Points>("passing");
    const Points five = seven.mid(0, 5);
    const Points six = seven.mid(0, 6);
    // Each cubic piece uses up three more points after its start. Seven points make two cubics;
    // five leave one point over, reached by a straight line; six leave two, which make a
    // quadratic.
    QTest::newRow("cubic, two pieces") << 3 << seven << Points { seven[3] };
    QTest::newRow("cubic and a straight end") << 3 << five << Points { five[3] };
    QTest::newRow("cubic and a quadratic end") << 3 << six << Points { six[3] };
    QTest::newRow("two points") << 3 << five.mid(0, 2) << Points {};
    // Through the midpoints of the inner legs, on to the last point.
    QTest::newRow("quadratic") << 2 << five
                               << Points { (five[1] + five[2]) / 2, (five[2] + five[3]) / 2 };
    // The closed flag (70) does not close the chain.
    QTest::newRow("quadratic, three points") << 2 << five.mid(0, 3) << Points {};
}

void TestDxfSpline::cutsControlPolygon()
{
    QFETCH(int, degree);
    QFETCH(Points, points);
    QFETCH(Points, passing);
    const auto spline = readSpline(degree, points, 0.1);
    const dxf::SegmentList &segments = spline->segments();
    QCOMPARE(segments.first().start(), points.first());
    QCOMPARE(segments.last().end(), points.last());
    // Each chord must begin where the one before it ended, which the checks on both ends of the
    // chain would not show.
    for (int i = 1; i < segments.size(); ++i)
        QCOMPARE(segments[i].start(), segments[i - 1].end());
    // The joints between pieces have to be chord ends, not merely lie near the chain. Rows with a
    // single piece have no joints and skip the loop.
    for (const QPointF &point : passing) {
        QVERIFY2(std::any_of(segments.cbegin(), segments.cend(),
                     [&point](const dxf::Chord &segment) { return segment.end() == point; }),
            qPrintable(QStringLiteral("not through (%1, %2)").arg(point.x()).arg(point.y())));
    }
}

// A knot list needs points + degree + 1 entries: 7 + 3 + 1 = 11 for the cubics, 10 for the
// quadratics and 9 for degree 1.
void TestDxfSpline::followsKnots_data()
{
    QTest::addColumn<int>("degree");
    QTest::addColumn<Points>("points");
    QTest::addColumn<Numbers>("knots");
    QTest::addColumn<Numbers>("weights");
    QTest::newRow("clamped cubic")
        << 3 << seven << Numbers { 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4 } << Numbers {};
    QTest::newRow("clamped cubic, weighted")
        << 3 << seven << Numbers { 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4 }
        << Numbers { 1, 2, 0.5, 1, 3, 1, 1 };
    // The first knot is not repeated, so the curve does not begin at the first control point; it
    // runs from knot value 2 to 7 only.
    QTest::newRow("unclamped quadratic")
        << 2 << seven << Numbers { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } << Numbers {};
    QTest::newRow("clamped quadratic, uneven knots")
        << 2 << seven << Numbers { 0, 0, 0, 0.5, 1.5, 2, 3.5, 4, 4, 4 } << Numbers {};
    QTest::newRow("degree 1") << 1 << seven << Numbers { 0, 0, 1, 2, 3, 4, 5, 6, 6 } << Numbers {};
}

void TestDxfSpline::followsKnots()
{
    QFETCH(int, degree);
    QFETCH(Points, points);
    QFETCH(Numbers, knots);
    QFETCH(Numbers, weights);
    const auto spline = readSpline(degree, points, 0.1, knots, weights);
    // The curve is defined from knots[degree] to knots[points.size()]. For the clamped cubic these
    // are knots[3] = 0 and knots[7] = 4. The ends are compared with the curve at these values, as
    // an unclamped curve misses its end points.
    const double first = knots[degree];
    const double last = knots[points.size()];
    auto curve = [&](double u) { return deBoor(degree, points, knots, weights, u); };
    const dxf::SegmentList &segments = spline->segments();
    QCOMPARE(segments.first().start(), curve(first));
    QCOMPARE(segments.last().end(), curve(last));
    // The same distance function serves twice: the chords must be near the curve, and a control
    // point must not be, so a chain that merely joined the control points would fail.
    const auto distance = drawing::curveNear(curve, first, last);
    drawing::verifyNear(segments, distance, 0.1);
    // A B-spline passes near its control points, not through them.
    if (degree > 1)
        QVERIFY(distance(points[3]) > 1);
}

// Interior knots of full multiplicity: the pieces of the control polygon
// exactly. Weights of 1 change nothing.
void TestDxfSpline::cutsBezierKnotsAsPolygon()
{
    const auto polygon = readSpline(3, seven, 0.01);
    // The knot 1 occurs three times, as often as the degree, which splits the curve at seven[3]
    // into the two cubics that the polygon gives without knots.
    const auto knotted
        = readSpline(3, seven, 0.01, { 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2 }, { 1, 1, 1, 1, 1, 1, 1 });
    QCOMPARE(knotted->segments().size(), polygon->segments().size());
    for (int i = 0; i < polygon->segments().size(); ++i) {
        QCOMPARE(knotted->segments()[i].start().x(), polygon->segments()[i].start().x());
        QCOMPARE(knotted->segments()[i].start().y(), polygon->segments()[i].start().y());
    }
    QCOMPARE(knotted->lowerCorner(), polygon->lowerCorner());

    // Weights make a quadratic piece a circular arc.
    const auto quarter = readSpline(2, { { 10, 0 }, { 10, 10 }, { 0, 10 } }, 0.01,
        { 0, 0, 0, 1, 1, 1 }, { 1, std::sqrt(0.5), 1 });
    QCOMPARE(quarter->segments().last().end(), QPointF(0, 10));
    drawing::verifyNear(quarter->segments(), drawing::circleAbout({ 0, 0 }, 10), 0.01);
}

void TestDxfSpline::refusesUncuttableSpline_data()
{
    QTest::addColumn<int>("degree");
    QTest::addColumn<Points>("points");
    QTest::addColumn<Numbers>("knots");
    QTest::addColumn<Numbers>("weights");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QString>("reason");
    // Eight knots fit the four points of arch at degree 3, so the weight rows below fail on their
    // weights alone.
    const Numbers clamped { 0, 0, 0, 0, 1, 1, 1, 1 };
    QTest::newRow("fit points only")
        << 3 << Points {} << Numbers {} << Numbers {} << 0.1 << "fit points only";
    QTest::newRow("degree 1 without knots")
        << 1 << arch << Numbers {} << Numbers {} << 0.1 << "degree 1 without knots";
    QTest::newRow("degree 5 without knots")
        << 5 << arch << Numbers {} << Numbers {} << 0.1 << "degree 5 without knots";
    // Nine knots are the right number for four points at degree 4, so it is not the knot count
    // that is refused.
    QTest::newRow("degree 4 with knots")
        << 4 << arch << Numbers { 0, 0, 0, 0, 0, 1, 1, 1, 1 } << Numbers {} << 0.1 << "degree 4";
    QTest::newRow("one point") << 3 << arch.mid(0, 1) << Numbers {} << Numbers {} << 0.1
                               << "too few";
    QTest::newRow("quadratic of two points")
        << 2 << arch.mid(0, 2) << Numbers {} << Numbers {} << 0.1 << "too few";
    // Four points at degree 3 need eight knots, one more than given.
    QTest::newRow("knots short") << 3 << arch << Numbers { 0, 0, 0, 1, 1, 1, 1 } << Numbers {}
                                 << 0.1 << "has 7 knots";
    // Knots may repeat but not fall. Messages count from 1, so the 0.5 at index 6 is knot 7.
    QTest::newRow("knots falling")
        << 3 << arch << Numbers { 0, 0, 0, 0, 1, 1, 0.5, 1 } << Numbers {} << 0.1 << "knot 7";
    // Parentheses make eight knots of value 1; braces would make a list of two. The count fits and
    // nothing falls, yet the curve has no length in u.
    QTest::newRow("knots all equal")
        << 3 << arch << Numbers(8, 1.0) << Numbers {} << 0.1 << "no stretch";
    QTest::newRow("knot nan") << 3 << arch << Numbers { 0, 0, 0, 0, qQNaN(), 1, 1, 1 } << Numbers {}
                              << 0.1 << "knot 5";
    QTest::newRow("weight 0") << 3 << arch << clamped << Numbers { 1, 0, 1, 1 } << 0.1
                              << "weight 2";
    QTest::newRow("weights short")
        << 3 << arch << clamped << Numbers { 1, 1 } << 0.1 << "2 weights for 4";
    QTest::newRow("point without Y")
        << 3 << Points { { 0, 0 }, { 1, qQNaN() }, { 2, 0 }, { 3, 0 } } << Numbers {} << Numbers {}
        << 0.1 << "the Y of control point 2";
    QTest::newRow("tolerance 0") << 3 << arch << Numbers {} << Numbers {} << 0.0 << "arc tolerance";
    // Each halving cuts the deviation to about a quarter. Sixteen of them divide 1e12 by some
    // 4.3e9, which still leaves hundreds of units against a tolerance of 0.05.
    QTest::newRow("beyond 16 halvings")
        << 3 << Points { { 0, 0 }, { 0, 1e12 }, { 1, 1e12 }, { 1, 0 } } << Numbers {} << Numbers {}
        << 0.05 << "cannot be cut";
}

void TestDxfSpline::refusesUncuttableSpline()
{
    QFETCH(int, degree);
    QFETCH(Points, points);
    QFETCH(Numbers, knots);
    QFETCH(Numbers, weights);
    QFETCH(double, tolerance);
    QFETCH(QString, reason);
    // The spline made in the lambda is dropped; only the text of the refusal is kept for the two
    // checks.
    const QString refusal
        = drawing::refusal([&] { readSpline(degree, points, tolerance, knots, weights); });
    QVERIFY2(refusal.startsWith("SPLINE at line 44: "), qPrintable(refusal));
    QVERIFY2(refusal.contains(reason), qPrintable(refusal));
}

// The moc output has to follow the class definition, since the Q_OBJECT class is declared in this
// .cpp file.
QTEST_GUILESS_MAIN(TestDxfSpline)
#include "tst_dxfspline.moc"
