/*
 * Holds the drawing primitives to the exact vertex lists they hand out: the order of the
 * positions, the number of vertices, and the colour and type each vertex carries. A test builds a
 * primitive, calls vertexes() and compares the result with points worked out by hand. The shapes
 * are lists of separate segments, two vertices each, so a corner shared by two edges appears
 * twice. Later tests check that translations add up and which settings a composite passes on to
 * its parts.
 */
#include "vertexlists.h"
#include "visualiser/scene/drawprimitives.h"

#include <QColor>
#include <QtTest>

class TestDrawPrimitives : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void circleStartsAtAngleZeroAndCloses();
    void circleVertexCount_data();
    void circleVertexCount();
    void defaultLine();
    void defaultRectangle();
    void cylinder();
    void cylinderVertexCount_data();
    void cylinderVertexCount();
    void parallelepiped();
    void triangleStandsInXZ();
    void translationsAdd();
    void compositesHandOnlyTheColour();
};

void TestDrawPrimitives::circleStartsAtAngleZeroAndCloses()
{
    // With four segments the steps fall on 0, 90, 180 and 270 degrees, so each expected point is
    // the centre plus or minus the radius on one axis.
    const QVector3D c(1, 2, 3);
    const float r = 2;
    const QVector3D east(c.x() + r, c.y(), c.z());
    const QVector3D north(c.x(), c.y() + r, c.z());
    const QVector3D west(c.x() - r, c.y(), c.z());
    const QVector3D south(c.x(), c.y() - r, c.z());
    COMPARE_POSITIONS(
        Circle(c, 4, r).vertexes(), { east, north, north, west, west, south, south, east });
}

void TestDrawPrimitives::circleVertexCount_data()
{
    QTest::addColumn<int>("segments");
    QTest::addColumn<int>("vertexes");
    // A count of zero or less gives an empty list; otherwise each segment adds two vertices, so 20
    // segments give 40.
    QTest::newRow("negative") << -3 << 0;
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("one") << 1 << 2;
    QTest::newRow("default") << 20 << 40;
}

void TestDrawPrimitives::circleVertexCount()
{
    QFETCH(int, segments);
    QFETCH(int, vertexes);
    QCOMPARE(Circle(QVector3D(), segments, 5).vertexes().size(), vertexes);
}

void TestDrawPrimitives::defaultLine()
{
    const QVector<VertexData> list = Line().vertexes();
    COMPARE_POSITIONS(list, { QVector3D(0, 0, 0), QVector3D(10, 0, 0) });
    for (const VertexData &vertex : list) {
        QCOMPARE(vertex.color, QVector3D(1, 0, 0));
        QCOMPARE(vertex.type, 0.0f);
        QCOMPARE(vertex.data, QVector3D(0, 0, 0));
    }
}

void TestDrawPrimitives::defaultRectangle()
{
    // The default is 20 by 10 around the origin, with the corners in ring order so that the last
    // edge closes on c0.
    const QVector3D c0(-10, -5, 0), c1(-10, 5, 0), c2(10, 5, 0), c3(10, -5, 0);
    COMPARE_POSITIONS(Rectangle().vertexes(), { c0, c1, c1, c2, c2, c3, c3, c0 });
}

void TestDrawPrimitives::cylinder()
{
    // Radius 2, from z 1 to 4 around (1, 1): the circles, then per side line
    // its edge, its top spoke and its bottom spoke.
    const QVector3D center(1, 1, 1);
    const QVector<VertexData> list = Cylinder(center, 2, 4, 2, 3).vertexes();
    // Two circles of 4 segments give 16 vertices, and two side lines of three segments each give
    // 12, 28 in all.
    QCOMPARE(list.size(), 4 * 4 + 6 * 2);
    COMPARE_POSITIONS(list.mid(0, 2), { QVector3D(3, 1, 1), QVector3D(1, 3, 1) });
    COMPARE_POSITIONS(list.mid(8, 2), { QVector3D(3, 1, 4), QVector3D(1, 3, 4) });
    const QVector3D top(1, 1, 4);
    // Two side lines stand at 0 and 180 degrees, so x is 1 + 2 = 3 for the first and 1 - 2 = -1
    // for the second.
    COMPARE_POSITIONS(list.mid(16),
        { QVector3D(3, 1, 1), QVector3D(3, 1, 4), top, QVector3D(3, 1, 4), center,
            QVector3D(3, 1, 1), QVector3D(-1, 1, 1), QVector3D(-1, 1, 4), top, QVector3D(-1, 1, 4),
            center, QVector3D(-1, 1, 1) });
}

void TestDrawPrimitives::cylinderVertexCount_data()
{
    QTest::addColumn<int>("sideLines");
    QTest::addColumn<int>("segments");
    QTest::addColumn<int>("vertexes");
    // Two circles of 20 segments make 80 vertices. Each side line adds 6, so 4 lines give 104 and
    // 6 give 116, while a negative count adds nothing.
    QTest::newRow("without side lines") << 0 << 20 << 80;
    QTest::newRow("negative side lines") << -2 << 20 << 80;
    QTest::newRow("tool cylinder") << 4 << 20 << 104;
    QTest::newRow("lathe part") << 6 << 20 << 116;
}

void TestDrawPrimitives::cylinderVertexCount()
{
    QFETCH(int, sideLines);
    QFETCH(int, segments);
    QFETCH(int, vertexes);
    QCOMPARE(Cylinder(QVector3D(), sideLines, segments, 3, 5).vertexes().size(), vertexes);
}

void TestDrawPrimitives::parallelepiped()
{
    // A box: the bottom face lies the depth below the top one, corner under corner.
    const QVector<VertexData> box = Parallelepiped(QVector3D(0, 0, 10), 4, 2, 3, 1).vertexes();
    QCOMPARE(box.size(), 24);
    const QVector3D t0(-2, -1, 10), t1(-2, 1, 10), t2(2, 1, 10), t3(2, -1, 10);
    const QVector3D b0(-2, -1, 7), b1(-2, 1, 7), b2(2, 1, 7), b3(2, -1, 7);
    // Vertices 0 to 7 are the top ring, 8 to 15 the bottom ring and 16 to 23 the four upright
    // edges; the checks on the truncated shape below index by this layout.
    COMPARE_POSITIONS(box,
        { t0, t1, t1, t2, t2, t3, t3, t0, b0, b1, b1, b2, b2, b3, b3, b0, t0, b0, t1, b1, t2, b2,
            t3, b3 });

    // Truncated: the bottom face is scaled about the same centre.
    const QVector<VertexData> cone = Parallelepiped(QVector3D(), 4, 2, 3, 0.5).vertexes();
    // A scale of 0.5 takes the corner (-2, -1) to (-1, -0.5), and the depth of 3 puts it at z -3.
    COMPARE_POSITIONS(cone.mid(8, 2), { QVector3D(-1, -0.5f, -3), QVector3D(-1, 0.5f, -3) });
    COMPARE_POSITIONS(cone.mid(16, 2), { QVector3D(-2, -1, 0), QVector3D(-1, -0.5f, -3) });
}

void TestDrawPrimitives::triangleStandsInXZ()
{
    const QVector3D p1(1, 2, 3), p2(1, 2, 7), p3(6, 2, 7);
    // The second point lies 4 up in z (3 + 4 = 7) and the third 5 further in x (1 + 5 = 6), while
    // y stays at 2.
    const Triangle triangle(QVector3D(1, 2, 3), 4, 5);
    QCOMPARE(triangle.p1(), p1);
    QCOMPARE(triangle.p2(), p2);
    QCOMPARE(triangle.p3(), p3);
    COMPARE_POSITIONS(triangle.vertexes(), { p1, p2, p2, p3, p3, p1 });
}

void TestDrawPrimitives::translationsAdd()
{
    const QVector3D v(1, 2, 3), w(-4, 0.5f, 10);
    Line line(QVector3D(1, 1, 1), QVector3D(2, 3, 4));
    line.translate(v);
    COMPARE_POSITIONS(line.vertexes(), { QVector3D(1, 1, 1) + v, QVector3D(2, 3, 4) + v });
    line.translate(w);
    COMPARE_POSITIONS(line.vertexes(), { QVector3D(1, 1, 1) + v + w, QVector3D(2, 3, 4) + v + w });
    // The setters keep the translation; the vertices are computed anew.
    line.setTo(QVector3D());
    COMPARE_POSITIONS(line.vertexes(), { QVector3D(1, 1, 1) + v + w, v + w });

    // A composite moves as a whole.
    Cylinder cylinder(QVector3D(), 4, 8, 1, 2);
    const QVector<VertexData> before = cylinder.vertexes();
    // Both moves must reach the circles and the side lines alike, so the loop below compares each
    // vertex with its place before the move.
    cylinder.translate(v).translate(w);
    const QVector<VertexData> after = cylinder.vertexes();
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i)
        COMPARE_POINT(after.at(i).position, before.at(i).position + v + w);
}

void TestDrawPrimitives::compositesHandOnlyTheColour()
{
    const QColor orange(255, 170, 0);
    const QVector3D colour(1, 170 / 255.0f, 0);
    Cylinder cylinder;
    cylinder.setColor(orange).setType(VertexData::DashDot);
    Parallelepiped parallelepiped;
    parallelepiped.setColor(orange).setType(VertexData::Dash);
    Triangle triangle;
    // The triangle is given its colour as a vector and the others as a QColor, yet the same colour
    // has to come out.
    triangle.setColor(colour).setType(VertexData::Dash);
    for (const QVector<VertexData> &list :
        { cylinder.vertexes(), parallelepiped.vertexes(), triangle.vertexes() }) {
        // Without this an empty list would pass, since the loop below would check nothing.
        QVERIFY(!list.isEmpty());
        for (const VertexData &vertex : list) {
            QCOMPARE(vertex.color, colour);
            QCOMPARE(vertex.type, float(VertexData::Line));
        }
    }

    // The simple ones carry their own type.
    Circle circle;
    circle.setType(VertexData::Dash).setColor(orange);
    for (const VertexData &vertex : circle.vertexes()) {
        QCOMPARE(vertex.color, colour);
        QCOMPARE(vertex.type, float(VertexData::Dash));
    }
}

// Makes main(); the moc output is included after it because the Q_OBJECT class is defined in this
// source file.
QTEST_MAIN(TestDrawPrimitives)
#include "tst_drawprimitives.moc"
