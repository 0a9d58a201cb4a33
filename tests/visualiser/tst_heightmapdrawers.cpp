/*
 * Checks the vertex lists, colours and bounds that the height map drawers and the machine box
 * drawer build, without drawing anything on screen. A typical test fills a HeightMapData through
 * its probe and draw settings, waits for the grid to be laid out, stores heights, calls
 * updateData() on a drawer and compares its lines and points with positions worked out by hand.
 * Some expectations depend on the work offset, which comes from one controller status shared by
 * the whole run and is put back to zero after each test. Measured values have to be stored after
 * the grid layout, because a new layout clears them. The last test checks the drawer that combines
 * border, grid and interpolation for a probe program.
 */
#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "machine/aapplication.h"
#include "machine/heightmapdata.h"
#include "machine/heightmapprobeprogram.h"
#include "machine/heightmapsettings.h"
#include "machine/selectedpoints.h"
#include "settings/mainsettings.h"
#include "support/tempapplicationdirectory.h"
#include "support/waitbound.h"
#include "util/doubletable.h"
#include "vertexlists.h"
#include "visualiser/drawers/heightmapdrawables.h"
#include "visualiser/drawers/heightmapprogramdrawer.h"
#include "visualiser/drawers/machineboundsdrawer.h"

#include <QScopeGuard>
#include <QtTest>

#include <cmath>
#include <memory>

// Lets Bounds travel through QVariant, which QTest needs for the Bounds column that
// machineBox_data() adds and machineBox() fetches.
Q_DECLARE_METATYPE(Bounds)

namespace {

const QVector3D red(1, 0, 0);
const QVector3D blue(0, 0, 1);

// Border (10, 20, 100, 50) from Z 5 down to Z -2, reference point (60, 45).
void setProbeArea(HeightMapData &map, int coordType = 0)
{
    // With coordType 0 the area is in work coordinates; with 1 it is in machine coordinates and
    // the drawers subtract the work offset. The border ends at X 110 and Y 70, because QRectF
    // takes a width and a height, and the reference point lies inside it.
    ProbeSettings &probe = map.probeSettings();
    probe.border.setValue(QRectF(10, 20, 100, 50));
    probe.zTop.setValue(5);
    probe.zBottom.setValue(-2);
    probe.refPointX.setValue(60);
    probe.refPointY.setValue(45);
    probe.coordType.setValue(coordType);
}

// The map lays out its grid on the turn after the settings change.
bool layOutGrid(HeightMapData &map, int columns, int rows)
{
    // Columns go to gridX and rows to gridY, while hasSize() takes rows first. The wait keeps the
    // event loop running and gives up after waitBoundMs, so callers wrap the call in QVERIFY.
    // Heights set before this call would be lost when the new layout resets the map.
    map.probeSettings().gridX.setValue(columns);
    map.probeSettings().gridY.setValue(rows);
    return QTest::qWaitFor([&] { return map.grid().hasSize(rows, columns); }, support::waitBoundMs);
}

// Despite the setting names, x and y are numbers of points along each axis, not distances: 5 and 3
// give a surface of 5 columns and 3 rows. They are doubles, so a test can also pass fractions,
// negative numbers or NaN.
void setInterpolationPoints(HeightMapData &map, double x, double y)
{
    map.drawSettings().interpolationStepX.setValue(x);
    map.drawSettings().interpolationStepY.setValue(y);
}

// Looks at positions and colours only, not at the data or type of a vertex. An explicit search is
// needed because NaN compares unequal to everything, itself included.
bool hasNaN(const QVector<VertexData> &list)
{
    for (const VertexData &vertex : list) {
        for (const QVector3D &v : { vertex.position, vertex.color }) {
            if (std::isnan(v.x()) || std::isnan(v.y()) || std::isnan(v.z()))
                return true;
        }
    }
    return false;
}

// Expected colour for a hue at full saturation and value. Going through QColor gives the result
// its rounding to integer components, which a fraction worked out by hand would lack.
QVector3D hsv(double hue)
{
    QColor color;
    color.setHsvF(hue, 1, 1, 1);
    return QVector3D(float(color.redF()), float(color.greenF()), float(color.blueF()));
}

// Hands the (empty) services down and lets the drawer connect itself.
void init(MainProviderInheritable *child)
{
    // The parent provider lives only for the duration of this call; the child is set up through it
    // and not owned by it.
    const MainProviderInheritable parent;
    parent.initChild(child);
}

} // namespace

// One application serves the whole run. Qt Test calls initTestCase() once before the tests,
// cleanup() after each test function and each data row, and cleanupTestCase() at the end. A slot
// ending in _data supplies the rows for the test of the same name.
class TestHeightMapDrawers : public QObject
{
    Q_OBJECT

    support::TemporaryApplicationDirectory m_folder;
    // Declared after m_folder, so the temporary directory exists before the application is created
    // and is removed after it.
    std::unique_ptr<AApplication> m_application;

    // Usable only between initTestCase() and cleanupTestCase(), since it goes through
    // m_application without a check.
    controller::CncStatus *status() const { return m_application->controller()->status.object(); }
    // Feeds a status report line to the controller status, as if a machine had sent it. The offset
    // is three comma-separated numbers in the order X, Y, Z. Tests read the drawers straight
    // afterwards, so they rely on the new offset arriving without a turn of the event loop.
    void setWorkOffset(const QString &offset)
    {
        status()->handleResponseLine(QStringLiteral("<Idle|WCO:%1>").arg(offset));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The controller's status, which reports the work offset.
        m_application = std::make_unique<AApplication>(qApp);
        QTRY_VERIFY(m_application->controller());
    }
    void cleanupTestCase() { m_application.reset(); }
    // The status outlives each test, so an offset left behind would shift the drawings of later
    // tests that use machine coordinates.
    void cleanup() { setWorkOffset(QStringLiteral("0,0,0")); }

    void borderOutline_data();
    void borderOutline();
    void machineCoordinatesShiftXAndYOnly();
    void gridPointsAndBars();
    void gridMeshJoinsMeasuredNeighboursOnly();
    void pointColours();
    void interpolationReproducesTheGrid();
    void interpolationFollowsItsTriggers();
    void interpolationOfOneRowIsFlat();
    void interpolationColoursByHeight();
    void interpolationWithoutSurface_data();
    void interpolationWithoutSurface();
    void machineBox_data();
    void machineBox();
    void machineBoxEdges();
    void programDrawerShowsTheMap();
};

void TestHeightMapDrawers::borderOutline_data()
{
    QTest::addColumn<int>("coordType");
    QTest::addColumn<QPointF>("start");
    QTest::newRow("work") << 0 << QPointF(10, 20);
    // The offset set in the test is (-200, -100, -30) and is subtracted: 10 + 200 = 210 and 20 +
    // 100 = 120.
    QTest::newRow("machine") << 1 << QPointF(210, 120);
}

void TestHeightMapDrawers::borderOutline()
{
    QFETCH(int, coordType);
    QFETCH(QPointF, start);
    HeightMapData map;
    setProbeArea(map, coordType);
    HeightMapBorderDrawer border(&map);
    // Followed after construction too.
    setWorkOffset(QStringLiteral("-200,-100,-30"));
    QVERIFY(border.updateData());

    const float x0 = float(start.x());
    const float y0 = float(start.y());
    // Four segments of two vertices each, so every corner appears twice. The outline starts at the
    // lower corner, goes up Y first and returns to the start, all at Z 0 whatever the probe
    // heights are.
    COMPARE_POSITIONS(border.lines,
        { QVector3D(x0, y0, 0), QVector3D(x0, y0 + 50, 0), QVector3D(x0, y0 + 50, 0),
            QVector3D(x0 + 100, y0 + 50, 0), QVector3D(x0 + 100, y0 + 50, 0),
            QVector3D(x0 + 100, y0, 0), QVector3D(x0 + 100, y0, 0), QVector3D(x0, y0, 0) });
    for (const VertexData &vertex : qAsConst(border.lines)) {
        QCOMPARE(vertex.color, red);
        QCOMPARE(vertex.data, QVector3D());
        QCOMPARE(vertex.type, float(VertexData::Line));
    }
    // The box for fitting the view is the border as stored.
    QCOMPARE(border.localBounds(), Bounds::fromPoints(Vector3D(10, 20, -2), Vector3D(110, 70, 5)));
    // The box follows the setting at once, with no updateData() in between.
    map.probeSettings().zTop.setValue(8);
    QCOMPARE(border.localBounds().upper(), Vector3D(110, 70, 8));
}

void TestHeightMapDrawers::machineCoordinatesShiftXAndYOnly()
{
    HeightMapData map;
    setProbeArea(map, 1);
    QVERIFY(layOutGrid(map, 2, 2));
    setInterpolationPoints(map, 2, 2);
    map.setValue(0, 0, 1.5);
    setWorkOffset(QStringLiteral("-200,-100,-30"));
    // Both drawers are built after the offset is known and must pick up the current value;
    // borderOutline() covers the opposite order.
    HeightMapGridDrawer grid(&map);
    HeightMapInterpolationDrawer surface(&map);
    QVERIFY(grid.updateData());
    QVERIFY(surface.updateData());

    // Points, bars, the reference bar and both meshes move by (200, 100).
    QCOMPARE(grid.points.size(), 1);
    // Only X and Y are shifted: the height stays 1.5 although the offset has Z -30.
    COMPARE_POINT(grid.points.first().position, QVector3D(210, 120, 1.5));
    // Point (0, 0) is measured and has no bar, so the first bar belongs to row 0, column 1: X 110
    // + 200 = 310. The three bars fill vertices 0 to 5, which puts the reference bar at 6 and 7.
    COMPARE_POINT(grid.lines.at(0).position, QVector3D(310, 120, 5));
    COMPARE_POINT(grid.lines.at(1).position, QVector3D(310, 120, -2));
    COMPARE_POINT(grid.lines.at(6).position, QVector3D(260, 145, 5));
    COMPARE_POINT(grid.lines.at(7).position, QVector3D(260, 145, -2));
    COMPARE_POINT(surface.lines.first().position, QVector3D(210, 120, 1.5));
    // Back in work coordinates at the next change of the offset.
    setWorkOffset(QStringLiteral("0,0,0"));
    QVERIFY(grid.updateData());
    COMPARE_POINT(grid.points.first().position, QVector3D(10, 20, 1.5));
    QCOMPARE(grid.localBounds(), Bounds::fromPoints(Vector3D(10, 20, -2), Vector3D(110, 70, 5)));
}

void TestHeightMapDrawers::gridPointsAndBars()
{
    HeightMapData map;
    setProbeArea(map);
    QVERIFY(layOutGrid(map, 3, 3));
    HeightMapGridDrawer grid(&map);
    grid.setBaseColor(Qt::yellow);
    grid.setMeasuredColor(Qt::green);

    // Nothing measured: a bar per point and the reference bar.
    QVERIFY(grid.updateData());
    QVERIFY(grid.points.isEmpty());
    QCOMPARE(grid.lines.size(), 20);
    const QVector3D yellow(1, 1, 0);
    // Two vertices per bar and three bars per row. For i = 10 the row is 10 / 6 = 1 and the column
    // is 5 % 3 = 2, which gives the top at (110, 45, 5).
    for (int i = 0; i < 18; i += 2) {
        const int row = i / 6;
        const int column = (i / 2) % 3;
        const QVector3D top(10 + 50 * column, 20 + 25 * row, 5);
        COMPARE_POINT(grid.lines.at(i).position, top);
        COMPARE_POINT(grid.lines.at(i + 1).position, QVector3D(top.x(), top.y(), -2));
        QCOMPARE(grid.lines.at(i).type, float(VertexData::Point));
        QCOMPARE(grid.lines.at(i).data, QVector3D(4, 0, 0));
        QCOMPARE(grid.lines.at(i).color, yellow);
    }
    COMPARE_POSITIONS(grid.lines.mid(18), { QVector3D(60, 45, 5), QVector3D(60, 45, -2) });
    QCOMPARE(grid.lines.at(18).type, float(VertexData::Line));
    QCOMPARE(grid.lines.at(19).color, yellow);

    // All measured: dots of size 4 and the blue mesh, 6 segments along X,
    // then 6 along Y.
    for (int row = 0; row < 3; ++row) {
        // Each point gets a height of its own, row before the decimal point and column after it,
        // so swapped indices would show up.
        for (int column = 0; column < 3; ++column)
            map.setValue(row, column, row + column / 10.0);
    }
    QVERIFY(grid.updateData());
    QCOMPARE(grid.points.size(), 9);
    for (const VertexData &point : qAsConst(grid.points)) {
        QCOMPARE(point.type, float(VertexData::Point));
        QCOMPARE(point.data, QVector3D(4, 0, 0));
        QCOMPARE(point.color, QVector3D(0, 1, 0));
    }
    // Points are stored row by row: index 5 is row 1, column 2, at X 10 + 2 * 50, Y 20 + 25 and
    // height 1.2.
    COMPARE_POINT(grid.points.at(5).position, QVector3D(110, 45, 1.2f));
    // 12 mesh segments make 24 vertices, so with every point measured neither the bars nor the
    // reference bar are left in the list.
    QCOMPARE(grid.lines.size(), 24);
    for (const VertexData &vertex : qAsConst(grid.lines)) {
        QCOMPARE(vertex.color, blue);
        QCOMPARE(vertex.type, float(VertexData::Line));
    }
    COMPARE_POSITIONS(grid.lines.mid(0, 2), { QVector3D(10, 20, 0), QVector3D(60, 20, 0.1f) });
    COMPARE_POSITIONS(grid.lines.mid(12, 2), { QVector3D(10, 20, 0), QVector3D(10, 45, 1) });
}

void TestHeightMapDrawers::gridMeshJoinsMeasuredNeighboursOnly()
{
    HeightMapData map;
    setProbeArea(map);
    QVERIFY(layOutGrid(map, 3, 3));
    HeightMapGridDrawer grid(&map);
    // Only the centre and its right neighbour are measured neighbours: a
    // segment with an unmeasured end (either end) is left out.
    map.setValue(1, 1, 2);
    map.setValue(1, 2, 3);
    // This point touches the centre only diagonally, and its own neighbours along X and Y are
    // unmeasured, so it adds a dot but no segment.
    map.setValue(0, 0, 1);
    QVERIFY(grid.updateData());
    QCOMPARE(grid.points.size(), 3);
    // 6 bars, the reference bar, one mesh segment.
    QCOMPARE(grid.lines.size(), 6 * 2 + 2 + 2);
    QVERIFY(!hasNaN(grid.lines));
    COMPARE_POSITIONS(grid.lines.mid(14), { QVector3D(60, 45, 2), QVector3D(110, 45, 3) });
}

void TestHeightMapDrawers::pointColours()
{
    HeightMapData map;
    setProbeArea(map);
    QVERIFY(layOutGrid(map, 2, 2));
    HeightMapGridDrawer grid(&map);
    grid.setBaseColor(Qt::white);
    grid.setSelectedColor(Qt::red);
    grid.setExcludedColor(Qt::blue);
    // Point (0, 1) is both selected and skipped, which fixes the precedence: the selected colour
    // wins over the excluded one.
    map.selection().set(0, 1, true);
    map.skippedPoints().set(0, 1, true);
    map.skippedPoints().set(1, 0, true);

    const QVector3D base(1, 1, 1);
    QCOMPARE(grid.pointColor(0, 1, base), red);
    QCOMPARE(grid.pointColor(1, 0, base), blue);
    QCOMPARE(grid.pointColor(1, 1, base), base);
    // Outside the point sets: in neither.
    QCOMPARE(grid.pointColor(2, 0, base), base);
    QCOMPARE(grid.pointColor(-1, 0, base), base);
    QVERIFY(grid.updateData());
    // Nothing is measured, so the lines start with one bar per point, row by row: vertex 2 opens
    // the bar of (0, 1) and vertex 4 that of (1, 0).
    QCOMPARE(grid.lines.at(2).color, red);
    QCOMPARE(grid.lines.at(4).color, blue);
}

void TestHeightMapDrawers::interpolationReproducesTheGrid()
{
    HeightMapData map;
    setProbeArea(map);
    QVERIFY(layOutGrid(map, 4, 3));
    setInterpolationPoints(map, 4, 3);
    // Stored as [row][column]. The surface has as many points as the grid, so each sample falls on
    // a measured point and has to return its height unchanged. The extremes are 7.75 in row 1 and
    // -6.1 in row 2.
    const double heights[3][4]
        = { { 0.31, -1.7, 2.25, 0.5 }, { 3.125, -0.4, 1.1, 7.75 }, { -2.5, 0.9, 4.4, -6.1 } };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column)
            map.setValue(row, column, heights[row][column]);
    }
    // Built once the settings and heights are in place, so its size and values can be checked
    // without waiting.
    HeightMapInterpolationDrawer surface(&map);
    QCOMPARE(surface.rowCount(), 3);
    QCOMPARE(surface.columnCount(), 4);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column)
            QCOMPARE(surface.value(row, column), heights[row][column]);
    }
    QCOMPARE(surface.highest(), 7.75);
    QCOMPARE(surface.lowest(), -6.1);
    // Row 3 is just past the last row; an index outside the surface yields NaN, not a neighbouring
    // value.
    QVERIFY(std::isnan(surface.value(3, 0)));

    // 2 x (3 x 3 + 4 x 2) vertices: along X first, then along Y.
    QVERIFY(surface.updateData());
    // Three rows of 3 segments and four columns of 2 make 17 segments, or 34 vertices. The part
    // along X takes 18 of them, so the part along Y starts at index 18. Columns are 100 / 3 apart,
    // hence X 43.33 for the second one.
    QCOMPARE(surface.lines.size(), 34);
    COMPARE_POSITIONS(
        surface.lines.mid(0, 2), { QVector3D(10, 20, 0.31f), QVector3D(43.333333f, 20, -1.7f) });
    COMPARE_POSITIONS(
        surface.lines.mid(18, 2), { QVector3D(10, 20, 0.31f), QVector3D(10, 45, 3.125f) });
}

void TestHeightMapDrawers::interpolationFollowsItsTriggers()
{
    HeightMapData map;
    setProbeArea(map);
    QVERIFY(layOutGrid(map, 2, 2));
    setInterpolationPoints(map, 2, 2);
    HeightMapInterpolationDrawer surface(&map);
    QVERIFY(std::isnan(surface.value(0, 0)));

    map.setValue(0, 0, 4);
    // Read without updateData(), so a changed height has to reach value() by itself. With the
    // other three points unmeasured, the measured one still gives a usable height.
    QCOMPARE(surface.value(0, 0), 4.0);
    // The draw settings announce their change on a later turn.
    setInterpolationPoints(map, 5, 3);
    QTRY_COMPARE(surface.columnCount(), 5);
    // Compared without another wait, since both counts are expected to change together.
    QCOMPARE(surface.rowCount(), 3);
    // A new grid resets the map.
    QVERIFY(layOutGrid(map, 3, 3));
    QVERIFY(std::isnan(surface.value(0, 0)));
}

void TestHeightMapDrawers::interpolationOfOneRowIsFlat()
{
    HeightMapData map;
    setProbeArea(map);
    QVERIFY(layOutGrid(map, 3, 1));
    setInterpolationPoints(map, 5, 4);
    // The third point stays unmeasured. With a single row there is nothing to interpolate between
    // along Y, and every sample is expected to take the height of the first point, 2.5; neither
    // the 7 nor the missing value may show through.
    map.setValue(0, 0, 2.5);
    map.setValue(0, 1, 7);
    HeightMapInterpolationDrawer surface(&map);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 5; ++column)
            QCOMPARE(surface.value(row, column), 2.5);
    }
}

void TestHeightMapDrawers::interpolationColoursByHeight()
{
    HeightMapData map;
    setProbeArea(map);
    QVERIFY(layOutGrid(map, 2, 2));
    setInterpolationPoints(map, 2, 2);
    map.setValue(0, 0, 1);
    map.setValue(0, 1, 3);
    map.setValue(1, 0, 2);
    map.setValue(1, 1, 3);
    HeightMapInterpolationDrawer surface(&map);
    QVERIFY(surface.updateData());
    // The highest is red, the lowest blue, halfway between at half the hue.
    QCOMPARE(surface.lines.at(0).color, hsv(0.67));
    QCOMPARE(surface.lines.at(1).color, red);
    QCOMPARE(surface.lines.at(4).color, hsv(0.67));
    QCOMPARE(surface.lines.at(5).color, hsv(0.335));

    // A flat map, the usual first probe, is red all over.
    for (int row = 0; row < 2; ++row) {
        // With all heights equal the range between highest and lowest is zero, and dividing by it
        // would put NaN into the colours, which the check below rules out.
        for (int column = 0; column < 2; ++column)
            map.setValue(row, column, 0.5);
    }
    QVERIFY(surface.updateData());
    QCOMPARE(surface.lines.size(), 8);
    QVERIFY(!hasNaN(surface.lines));
    for (const VertexData &vertex : qAsConst(surface.lines))
        QCOMPARE(vertex.color, red);
}

void TestHeightMapDrawers::interpolationWithoutSurface_data()
{
    QTest::addColumn<double>("pointsX");
    QTest::addColumn<double>("pointsY");
    QTest::addColumn<bool>("measured");
    QTest::addColumn<int>("rows");
    // The last column is the expected number of rows. An unusable count on either axis empties the
    // surface on both, while a fraction is cut off, so 2.9 gives 2 rows. Missing measurements
    // alone leave the size at 3.
    QTest::newRow("nothing measured") << 3.0 << 3.0 << false << 3;
    QTest::newRow("a billion points") << 1e9 << 3.0 << true << 0;
    QTest::newRow("negative count") << 3.0 << -5.0 << true << 0;
    QTest::newRow("not a number") << std::nan("") << 3.0 << true << 0;
    QTest::newRow("zero") << 0.0 << 3.0 << true << 0;
    QTest::newRow("truncated") << 3.0 << 2.9 << true << 2;
}

void TestHeightMapDrawers::interpolationWithoutSurface()
{
    QFETCH(double, pointsX);
    QFETCH(double, pointsY);
    QFETCH(bool, measured);
    QFETCH(int, rows);
    HeightMapData map;
    setProbeArea(map);
    QVERIFY(layOutGrid(map, 2, 2));
    setInterpolationPoints(map, pointsX, pointsY);
    if (measured)
        map.setValue(1, 1, 2);
    HeightMapInterpolationDrawer surface(&map);
    QCOMPARE(surface.rowCount(), rows);
    // Each row with a usable surface asks for 3 points along X; otherwise the columns must drop to
    // 0 along with the rows.
    QCOMPARE(surface.columnCount(), rows > 0 ? 3 : 0);
    // An empty surface still counts as a successful update.
    QVERIFY(surface.updateData());
    QVERIFY(!hasNaN(surface.lines));
    // Without any measured value every height is NaN, and no segment is drawn.
    QCOMPARE(surface.lines.isEmpty(), !measured || rows == 0);
}

void TestHeightMapDrawers::machineBox_data()
{
    QTest::addColumn<Vector3D>("size");
    QTest::addColumn<QVector3D>("position");
    QTest::addColumn<Bounds>("box");
    // The expected position is the work offset (-150, -100, -50) with its sign turned, but 0 on an
    // axis without travel. Negative travel keeps the shift and extends the box to the negative
    // side: size -300 spans -300 to 0 and still moves by 150.
    QTest::newRow("travel on every axis")
        << Vector3D(300, 200, 100) << QVector3D(150, 100, 50)
        << Bounds::fromPoints(Vector3D(0, 0, 0), Vector3D(300, 200, 100));
    QTest::newRow("no Z travel") << Vector3D(300, 200, 0) << QVector3D(150, 100, 0)
                                 << Bounds::fromPoints(Vector3D(0, 0, 0), Vector3D(300, 200, 0));
    QTest::newRow("negative travel")
        << Vector3D(-300, 200, 0) << QVector3D(150, 100, 0)
        << Bounds::fromPoints(Vector3D(-300, 0, 0), Vector3D(0, 200, 0));
}

void TestHeightMapDrawers::machineBox()
{
    QFETCH(Vector3D, size);
    QFETCH(QVector3D, position);
    QFETCH(Bounds, box);
    MachineBoundsDrawer drawer;
    // The offset comes first: the size applies it again.
    drawer.setWorkOffset(Vector3D(-150, -100, -50));
    drawer.setSize(size);
    COMPARE_POINT(vertexlists::translation(drawer.modelMatrix()), position);
    // The shift is in effect as soon as size and offset are set, but the local box stays an empty
    // one at the origin until updateData() builds the edges.
    QCOMPARE(drawer.localBounds(), Bounds::fromPoints(Vector3D(0, 0, 0), Vector3D(0, 0, 0)));
    QVERIFY(drawer.updateData());
    QCOMPARE(drawer.lines.size(), 24);
    QCOMPARE(drawer.localBounds(), box);
    // localBounds() leaves the shift out and bounds() includes it: X 0 to 300 becomes 150 to 450
    // in the first data row.
    QCOMPARE(drawer.bounds(), box.translated(Vector3D(position.x(), position.y(), position.z())));
}

void TestHeightMapDrawers::machineBoxEdges()
{
    MachineBoundsDrawer drawer;
    drawer.setSize(Vector3D(300, 200, 100));
    drawer.setColor(Qt::blue);
    QVERIFY(drawer.updateData());
    // The 12 edges come as the loop at Z 0, the loop at Z 100 and then the four uprights. No
    // offset has been set, so nothing is shifted.
    COMPARE_POSITIONS(drawer.lines,
        { QVector3D(0, 0, 0), QVector3D(300, 0, 0), QVector3D(300, 0, 0), QVector3D(300, 200, 0),
            QVector3D(300, 200, 0), QVector3D(0, 200, 0), QVector3D(0, 200, 0), QVector3D(0, 0, 0),
            QVector3D(0, 0, 100), QVector3D(300, 0, 100), QVector3D(300, 0, 100),
            QVector3D(300, 200, 100), QVector3D(300, 200, 100), QVector3D(0, 200, 100),
            QVector3D(0, 200, 100), QVector3D(0, 0, 100), QVector3D(0, 0, 0), QVector3D(0, 0, 100),
            QVector3D(300, 0, 0), QVector3D(300, 0, 100), QVector3D(0, 200, 0),
            QVector3D(0, 200, 100), QVector3D(300, 200, 0), QVector3D(300, 200, 100) });
    for (int i = 0; i < 24; ++i) {
        const VertexData &vertex = drawer.lines.at(i);
        QCOMPARE(vertex.type, float(VertexData::Dash));
        QCOMPARE(vertex.color, blue);
        // Both ends carry the edge's first point, where the dashes start.
        QCOMPARE(vertex.data, drawer.lines.at(i - i % 2).position);
    }

    // A later zero travel on an axis takes that axis's shift away.
    drawer.setWorkOffset(Vector3D(-150, -100, -50));
    COMPARE_POINT(vertexlists::translation(drawer.modelMatrix()), QVector3D(150, 100, 50));
    drawer.setSize(Vector3D(300, 0, 100));
    COMPARE_POINT(vertexlists::translation(drawer.modelMatrix()), QVector3D(150, 0, 50));
}

void TestHeightMapDrawers::programDrawerShowsTheMap()
{
    MainSettings settings;
    // The settings are registered globally by pointer to a local object. The guard is declared
    // after that object and so runs before it is destroyed, also when a failed check returns
    // early, which keeps later code from seeing a dangling pointer.
    MainProviderInheritable::setMainSettings(&settings);
    const auto unregister = qScopeGuard([] { MainProviderInheritable::setMainSettings(nullptr); });
    QMap<QString, QString> colours = settings.Colors.value();
    colours.insert(QStringLiteral("HeightmapPointBase"), QStringLiteral("#ffff00"));
    colours.insert(QStringLiteral("HeightmapMeasuredPoint"), QStringLiteral("#00ff00"));
    // Taken out on purpose, to check below what a missing key draws.
    colours.remove(QStringLiteral("HeightmapSelectedPoint"));
    settings.Colors.setValue(colours);

    HeightMapProbeProgram program;
    HeightMapData &map = program.heightMapData();
    HeightMapDrawSettings &draw = map.drawSettings();
    draw.showBorder.setValue(true);
    draw.showGrid.setValue(true);
    draw.showInterpolation.setValue(false);
    auto *drawer = new HeightmapProgramDrawer(&program);
    QCOMPARE(drawer->parent(), &program);
    QCOMPARE(drawer->heightMap(), &map);
    // Drawn only once set up.
    QVERIFY(drawer->children().isEmpty());
    init(drawer);
    const QList<ShaderDrawable *> parts
        = { drawer->borderDrawer(), drawer->gridDrawer(), drawer->interpolationDrawer() };
    // The order of the children is part of the check: border, grid, interpolation. Their
    // visibility has to match the draw settings from the start.
    QCOMPARE(drawer->children(), (QList<ADrawable *> { parts[0], parts[1], parts[2] }));
    QCOMPARE(drawer->borderDrawer()->isVisible(), true);
    QCOMPARE(drawer->gridDrawer()->isVisible(), true);
    QCOMPARE(drawer->interpolationDrawer()->isVisible(), false);

    // Theme colours; a key missing from the theme draws black.
    const QVector3D none(0.5, 0.5, 0.5);
    map.selection().resize(1, 1);
    map.selection().set(0, 0, true);
    QCOMPARE(drawer->gridDrawer()->pointColor(0, 0, none), QVector3D(0, 0, 0));
    setProbeArea(map);
    QVERIFY(layOutGrid(map, 2, 2));
    QVERIFY(drawer->gridDrawer()->updateData());
    // Point (0, 0) was selected before the layout, yet its bar is expected in the base colour, so
    // the new layout must have dropped the selection.
    QCOMPARE(drawer->gridDrawer()->lines.first().color, QVector3D(1, 1, 0));
    map.setValue(0, 0, 1);
    QVERIFY(drawer->gridDrawer()->updateData());
    QCOMPARE(drawer->gridDrawer()->points.first().color, QVector3D(0, 1, 0));

    settings.lineWidth.setValue(2.5);
    for (ShaderDrawable *part : parts)
        QCOMPARE(part->lineWidth(), 2.5);

    // The draw settings announce their change on a later turn; only the grid
    // goes.
    draw.showGrid.setValue(false);
    QTRY_COMPARE(drawer->gridDrawer()->isVisible(), false);
    QCOMPARE(drawer->borderDrawer()->isVisible(), true);
    QCOMPARE(drawer->interpolationDrawer()->isVisible(), false);

    QPointer<HeightmapProgramDrawer> guarded(drawer);
    // Deleting the drawer ahead of its parent takes it out of the parent, so program doesn't
    // delete it a second time. The QPointer turns null when the object is gone.
    delete drawer;
    QVERIFY(guarded.isNull());
}

// Creates the application object that initTestCase() hands on as qApp. The moc output is included
// below because the Q_OBJECT class is defined in a .cpp file, not in a header.
QTEST_MAIN(TestHeightMapDrawers)
#include "tst_heightmapdrawers.moc"
