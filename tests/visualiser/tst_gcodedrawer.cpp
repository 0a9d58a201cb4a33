/*
 * Tests how GcodeDrawer turns G-code geometry into vertices or a raster, recolours queued lines,
 * thins segments and follows the lifetime of its geometry. Most tests build a geometry from a list
 * of Piece, or from program text, hand the drawer a pointer to it and call updateData() before
 * reading the results. The geometry has one flag record per line, which holds the executed and
 * drawn flags and, after a build, the index of the line's first vertex. A drawer is deleted along
 * with the geometry it shows, so a drawer on the stack has to be declared after its geometry and
 * thus be destroyed before it.
 */
#include "gcode/gcodemodel.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"
#include "gui/guihelpers.h"
#include "visualiser/drawers/gcodedrawer.h"

#include "support/messagelog.h"

#include <QImage>
#include <QPointer>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using Ranges = QVector<GcodeDrawer::Range>;
using Setter = std::function<void(GcodeDrawer &)>;
// Test data columns keep their values in a QVariant, which needs a registered type; this lets a
// row carry a function.
Q_DECLARE_METATYPE(Setter)

namespace {

// NaN marks a coordinate that the program has not given yet.
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const Vector3D unknown(notANumber, notANumber, notANumber);

// The six colours differ from one another and from the white raster background, so a comparison
// tells which one the drawer chose.
const QColor normal(0, 0, 255);
const QColor drawn(255, 0, 0);
const QColor highlight(255, 255, 0);
const QColor zMovement(0, 255, 255);
const QColor startColor(0, 255, 0);
const QColor endColor(255, 0, 255);

// Vertices hold their colour as a vector, so expected colours go through the same conversion
// before they are compared.
QVector3D vectorOf(const QColor &color) { return colorToVector3D(color); }
QVector3D point(const Vector3D &v) { return QVector3D(v[0], v[1], v[2]); }

// One line of a geometry written by hand. The defaults describe a plain feed with spindle speed 0,
// so a start and an end are enough for most rows.
struct Piece
{
    Vector3D start;
    Vector3D end;
    int motion = GeometryLineState::Linear;
    float spindleSpeed = 0;
    bool zOnly = false;
};

} // namespace

// The macro specialises a Qt template and must stand at global scope, which is why the unnamed
// namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(Piece)

namespace {

// The geometry of the pieces, with a draw record for each.
std::unique_ptr<GCodeGeometry> geometryOf(const QVector<Piece> &pieces)
{
    auto geometry = std::make_unique<GCodeGeometry>();
    Bounds box;
    // The box starts empty, so the bounds come from the ends of the pieces alone.
    box.makeEmpty();
    for (const Piece &piece : pieces) {
        LineSegment line(piece.start, piece.end);
        line.state().setMotion(piece.motion);
        line.state().setSpindleSpeed(piece.spindleSpeed);
        line.state().setZOnly(piece.zOnly);
        geometry->lines().append(line);
        box.extend(piece.start);
        box.extend(piece.end);
    }
    geometry->info().setBounds(box);
    // The records are indexed like the lines, so there must be as many of them as pieces before a
    // test sets a flag or the drawer stores a vertex index.
    geometry->lineFlags().build(pieces.size());
    return geometry;
}

// Runs program text through the loader, the reader and the view parser, and returns null if
// loadText() reports an error. The caller owns the model, and with it the geometry a drawer is
// pointed at, so the model has to outlive that use.
std::unique_ptr<GCodeModel> parse(const QString &program)
{
    ProgramData data;
    if (data.loadText(program))
        return nullptr;
    ProgramDataReader reader(&data, nullptr);
    GcodeViewParse view;
    view.setAxisSigns(1, 1, 1);
    std::unique_ptr<GCodeModel> model(view.parse(&reader));
    GCodeGeometry *geometry = model->geometry();
    // The number of lines is known only after parsing, so the records are built here, one for each
    // line.
    geometry->lineFlags().build(geometry->lines().count());
    return model;
}

// Sets the same six colours each time, which the row "the same colours" uses to show that setting
// equal values causes no rebuild.
void setColors(GcodeDrawer &drawer)
{
    drawer.setColorNormal(normal);
    drawer.setColorDrawn(drawn);
    drawer.setColorHighlight(highlight);
    drawer.setColorZMovement(zMovement);
    drawer.setColorStart(startColor);
    drawer.setColorEnd(endColor);
}

// Lists, line by line, where the line's first vertex stands in the drawer's list, or -1 if the
// line has none. The drawer fills these in during updateData(), so call this afterwards.
QVector<int> vertexIndexes(GCodeGeometry &geometry)
{
    QVector<int> indexes;
    for (int i = 0; i < geometry.lineFlags().count(); ++i)
        indexes << geometry.lineFlags().at(i)->vertexIndex();
    return indexes;
}

// A raster as large as the test asks, whatever the geometry's own cap.
class SizedRasterDrawer : public GcodeDrawer
{
public:
    explicit SizedRasterDrawer(const QSize &size)
        : m_size(size)
    { }

protected:
    QSize rasterSize() override { return m_size; }

private:
    QSize m_size;
};

} // namespace

// The slots keep their geometry and drawer in local variables, so they can be run singly or in any
// order.
class TestGcodeDrawer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstCompleteEndIsOnlyTheStartMarker();
    void incompleteEndsAreSkipped();
    void hiddenRapidsGetNoVertices();
    void simplifyMergesShortRunsOfOneKind();
    void segmentColourFollowsItsState_data();
    void segmentColourFollowsItsState();
    void grey_data();
    void grey();
    void rasterUpToItsLimit_data();
    void rasterUpToItsLimit();
    void cappedRasterKeepsEveryEndInside();
    void setPixelSkipsWhatIsNotInTheImage_data();
    void setPixelSkipsWhatIsNotInTheImage();
    void queuedRangesMerge_data();
    void queuedRangesMerge();
    void queueingWaitsForABuild();
    void recolourWritesOnlyQueuedLines();
    void recolourTimerRunsOnlyWhileLinesAreQueued();
    void onlyAChangedLookRebuilds_data();
    void onlyAChangedLookRebuilds();
    void thinningJoinsRunsOfOneKind_data();
    void thinningJoinsRunsOfOneKind();
    void thinningFitsTheBudget_data();
    void thinningFitsTheBudget();
    void goesWithItsGeometry_data();
    void goesWithItsGeometry();
};

void TestGcodeDrawer::firstCompleteEndIsOnlyTheStartMarker()
{
    // The first move comes from an unknown position, so only its end is usable: it sets the start
    // marker and gives no segment. The second line runs from there to X20 and supplies both
    // vertices.
    const std::unique_ptr<GCodeModel> model = parse("G0 X10 Y10 Z5\nG1 X20 F100\n");
    QVERIFY(model);
    GcodeDrawer drawer;
    setColors(drawer);
    drawer.setGeometry(model->geometry());
    QVERIFY(drawer.updateData());

    QCOMPARE(drawer.lines.size(), 2);
    QCOMPARE(drawer.lines[0].position, QVector3D(10, 10, 5));
    QCOMPARE(drawer.lines[1].position, QVector3D(20, 10, 5));
    QCOMPARE(drawer.lines[0].type, float(VertexData::Line));
    QCOMPARE(drawer.points.size(), 2);
    QCOMPARE(drawer.points[0].position, QVector3D(10, 10, 5));
    QCOMPARE(drawer.points[0].color, vectorOf(startColor));
    QCOMPARE(drawer.points[0].type, float(VertexData::Point));
    QCOMPARE(drawer.points[0].data, QVector3D(6, 0, 0));
    QCOMPARE(drawer.points[1].position, QVector3D(20, 10, 5));
    QCOMPARE(drawer.points[1].color, vectorOf(endColor));
    // The first line has no vertices and keeps -1; the second starts at vertex 0.
    QCOMPARE(vertexIndexes(*model->geometry()), (QVector<int> { -1, 0 }));
    QVERIFY(drawer.isVertexDataReady());
}

void TestGcodeDrawer::incompleteEndsAreSkipped()
{
    const auto geometry = geometryOf({
        { unknown, Vector3D(10, 0, notANumber), GeometryLineState::Rapid },
        { unknown, Vector3D(notANumber, 0, 5), GeometryLineState::Rapid },
        { unknown, Vector3D(10, 10, 5), GeometryLineState::Rapid },
        { Vector3D(10, 10, 5), Vector3D(20, 10, 5) },
        { Vector3D(20, 10, 5), Vector3D(30, 10, notANumber) },
    });
    GcodeDrawer drawer;
    setColors(drawer);
    drawer.setGeometry(geometry.get());
    drawer.updateData();
    QCOMPARE(drawer.lines.size(), 2);
    QCOMPARE(drawer.lines[0].position, QVector3D(10, 10, 5));
    QCOMPARE(drawer.lines[1].position, QVector3D(20, 10, 5));
    // The last line is left out, and with it the end marker.
    QCOMPARE(drawer.points.size(), 1);
    QCOMPARE(drawer.points[0].position, QVector3D(10, 10, 5));
    QCOMPARE(vertexIndexes(*geometry), (QVector<int> { -1, -1, -1, 0, -1 }));
}

void TestGcodeDrawer::hiddenRapidsGetNoVertices()
{
    const auto geometry = geometryOf({
        { unknown, Vector3D(0, 0, 0), GeometryLineState::Rapid },
        { Vector3D(0, 0, 0), Vector3D(10, 0, 0) },
        { Vector3D(10, 0, 0), Vector3D(20, 0, 0), GeometryLineState::Rapid },
        { Vector3D(20, 0, 0), Vector3D(30, 0, 0) },
        { Vector3D(30, 0, 0), Vector3D(40, 0, 0), GeometryLineState::Rapid },
    });
    GcodeDrawer drawer;
    setColors(drawer);
    drawer.setGeometry(geometry.get());
    // Set before updateData(), because that call decides which lines get vertices.
    drawer.setShowG0Path(false);
    drawer.updateData();

    QCOMPARE(drawer.lines.size(), 4);
    QCOMPARE(drawer.lines[1].position, QVector3D(10, 0, 0));
    QCOMPARE(drawer.lines[2].position, QVector3D(20, 0, 0));
    QCOMPARE(vertexIndexes(*geometry), (QVector<int> { -1, 0, -1, 2, -1 }));
    // The path ends in a hidden rapid: no end marker.
    QCOMPARE(drawer.points.size(), 1);
    QCOMPARE(drawer.points[0].color, vectorOf(startColor));

    // Queuing a hidden rapid recolours nothing.
    const QVector<VertexData> before = drawer.lines;
    // Executed would change the line's colour if it had vertices. Its index is -1, so there is
    // nothing to write and updateData() returns false.
    geometry->lineFlags().setExecuted(2, true);
    drawer.markChanged(2, 3);
    QVERIFY(!drawer.updateData());
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(drawer.lines[i].color, before[i].color);
}

void TestGcodeDrawer::simplifyMergesShortRunsOfOneKind()
{
    // A start, ten collinear feed lines of 0.05, a final rapid; each feed
    // line has its own speed, so its grey tells which line coloured.
    QVector<Piece> pieces { { unknown, Vector3D(0, 0, 0), GeometryLineState::Rapid } };
    // Line k starts where line k - 1 ended and has speed 10 * k, so piece 10 is the last feed,
    // with speed 100.
    for (int k = 1; k <= 10; ++k) {
        pieces << Piece { Vector3D(0.05f * (k - 1), 0, 0), Vector3D(0.05f * k, 0, 0),
            GeometryLineState::Linear, float(10 * k) };
    }
    pieces << Piece { pieces.last().end, Vector3D(5, 0, 0), GeometryLineState::Rapid };
    const auto geometry = geometryOf(pieces);
    GcodeDrawer drawer;
    setColors(drawer);
    drawer.setGrayscaleSegments(true);
    drawer.setSimplify(true);
    // The ten feeds are 0.5 long together, below this precision, so they come out as one segment.
    drawer.setSimplifyPrecision(1.0);
    drawer.setGeometry(geometry.get());
    drawer.updateData();

    // Two vertices for the merged feeds and two for the rapid, which is of another kind and so
    // stays a segment of its own.
    QCOMPARE(drawer.lines.size(), 4);
    QCOMPARE(drawer.lines[0].position, QVector3D(0, 0, 0));
    // Compared with the stored end rather than with 0.5, so float rounding in 0.05f * k cannot
    // fail the test.
    QCOMPARE(drawer.lines[1].position, point(pieces[10].end));
    QCOMPARE(drawer.lines[0].color, drawer.segmentColorVector(10));
    QCOMPARE(drawer.lines[1].color, drawer.segmentColorVector(10));
    QVERIFY(drawer.segmentColorVector(10) != drawer.segmentColorVector(9));
    QCOMPARE(drawer.lines[2].type, float(VertexData::Dash));
    // The rapid is dashed, and the data of its vertex holds the point where the rapid starts.
    QCOMPARE(drawer.lines[2].data, point(pieces[10].end));
    QCOMPARE(drawer.lines[3].position, QVector3D(5, 0, 0));
    // The merged lines all point to vertex 0, so recolouring one of them reaches the shared
    // segment. The rapid follows at vertex 2.
    QCOMPARE(vertexIndexes(*geometry), (QVector<int> { -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2 }));
    QCOMPARE(drawer.points.size(), 2);
    QCOMPARE(drawer.points[1].position, QVector3D(5, 0, 0));
    QCOMPARE(drawer.points[1].color, vectorOf(endColor));
}

void TestGcodeDrawer::segmentColourFollowsItsState_data()
{
    QTest::addColumn<int>("motion");
    QTest::addColumn<bool>("zOnly");
    QTest::addColumn<bool>("executed");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<bool>("zColoured");
    QTest::addColumn<QColor>("color");
    const int feed = GeometryLineState::Linear;
    const int rapid = GeometryLineState::Rapid;
    // The rows go down the order of precedence. Mind the names: the executed flag gives the colour
    // called drawn, while the drawn flag gives highlight. After these come rapid, then Z-only,
    // then the normal colour.
    QTest::newRow("executed before drawn") << feed << true << true << true << true << drawn;
    QTest::newRow("drawn") << rapid << false << false << true << true << highlight;
    // The line is both a rapid and Z-only with Z colouring on; being a rapid wins.
    QTest::newRow("rapid before Z-only") << rapid << true << false << false << true << normal;
    QTest::newRow("Z-only feed") << feed << true << false << false << true << zMovement;
    // Neither Z colouring nor grey: the normal colour.
    QTest::newRow("Z colouring off") << feed << true << false << false << false << normal;
}

void TestGcodeDrawer::segmentColourFollowsItsState()
{
    QFETCH(int, motion);
    QFETCH(bool, zOnly);
    QFETCH(bool, executed);
    QFETCH(bool, marked);
    QFETCH(bool, zColoured);
    QFETCH(QColor, color);
    const auto geometry
        = geometryOf({ { Vector3D(0, 0, 0), Vector3D(0, 0, -1), motion, 0, zOnly } });
    geometry->lineFlags().setExecuted(0, executed);
    geometry->lineFlags().setDrawn(0, marked);
    GcodeDrawer drawer;
    setColors(drawer);
    drawer.setZMovementColored(zColoured);
    drawer.setGeometry(geometry.get());
    // No updateData() is needed here, as the colour is worked out from the line's state and flags
    // when it is asked for.
    QCOMPARE(drawer.segmentColor(0), color);
    QCOMPARE(drawer.segmentColorVector(0), vectorOf(color));
    // The kind adds 1 for a rapid and 2 for Z-only, so a Z-only rapid is 3. The executed and drawn
    // flags do not enter into it.
    QCOMPARE(drawer.segmentKind(0), (motion == GeometryLineState::Rapid ? 1 : 0) + (zOnly ? 2 : 0));
}

void TestGcodeDrawer::grey_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("level");
    // Code 0 takes the grey from the spindle speed, code 1 from Z. The level falls from 255 at the
    // minimum to 0 at the maximum: S 250 in 0-1000 leaves three quarters of 255, 191.25, hence
    // 191. Values outside the range are clamped.
    QTest::newRow("S 0 white") << 0 << 0 << 255 << 0.0f << 255;
    QTest::newRow("S 255 black") << 0 << 0 << 255 << 255.0f << 0;
    QTest::newRow("S 300 clamps to black") << 0 << 0 << 255 << 300.0f << 0;
    QTest::newRow("0-1000, S 250") << 0 << 0 << 1000 << 250.0f << 191;
    QTest::newRow("0-1000, S 1000") << 0 << 0 << 1000 << 1000.0f << 0;
    QTest::newRow("Z below zero clamps to white") << 1 << 0 << 255 << -10.0f << 255;
    // With equal limits there is no range to divide by; the result is black whatever the value,
    // even below the minimum.
    QTest::newRow("max = min, S 0") << 0 << 100 << 100 << 0.0f << 0;
    QTest::newRow("max = min, S 50") << 0 << 100 << 100 << 50.0f << 0;
    QTest::newRow("max = min, Z below zero") << 1 << 100 << 100 << -5.0f << 0;
    // NaN cannot be clamped by comparing it, so it has a result of its own: black.
    QTest::newRow("unknown Z") << 1 << 0 << 255 << notANumber << 0;
    // The span between these limits does not fit in an int, so subtracting them as ints would
    // overflow.
    QTest::newRow("widest range") << 0 << std::numeric_limits<int>::min()
                                  << std::numeric_limits<int>::max() << 1e38f << 0;
}

void TestGcodeDrawer::grey()
{
    QFETCH(int, code);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(float, value);
    QFETCH(int, level);
    // Only the quantity chosen by the code gets the value; the other stays at 0, so reading the
    // wrong one shows up in most rows.
    const float z = code == 1 ? value : 0;
    const auto geometry = geometryOf({ { Vector3D(0, 0, z), Vector3D(1, 0, z),
        GeometryLineState::Linear, code == 0 ? value : 0 } });
    GcodeDrawer drawer;
    setColors(drawer);
    drawer.setGrayscaleSegments(true);
    drawer.setGrayscaleCode(code);
    drawer.setGrayscaleMin(min);
    drawer.setGrayscaleMax(max);
    drawer.setGeometry(geometry.get());
    // QColor counts colours of different specs as unequal, so the expected grey has to be made as
    // HSL like the one the drawer returns.
    const QColor expected = QColor::fromHsl(0, 0, level, 255);
    QCOMPARE(drawer.segmentColor(0), expected);
    QCOMPARE(drawer.segmentColorVector(0), colorToVector3D(expected));
}

void TestGcodeDrawer::rasterUpToItsLimit_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("built");
    // 8192 is the widest raster that is built; one pixel more and the drawer falls back to an
    // outline.
    QTest::newRow("8192 wide is built") << 8192 << true;
    QTest::newRow("8193 wide is the outline") << 8193 << false;
}

void TestGcodeDrawer::rasterUpToItsLimit()
{
    QFETCH(int, width);
    QFETCH(bool, built);
    // One pixel per unit: the shortest line is 1 long.
    const Vector3D far(float(width - 1), 99, 0);
    const auto geometry = geometryOf({
        { Vector3D(0, 0, 0), Vector3D(1, 0, 0) },
        { Vector3D(1, 0, 0), far },
    });
    // Only the second line is executed, so its end at the far corner gets the drawn colour while
    // the first line's end stays normal.
    geometry->lineFlags().setExecuted(1, true);
    SizedRasterDrawer drawer(QSize(width, 100));
    setColors(drawer);
    drawer.setDrawMode(GcodeDrawer::Raster);
    drawer.setGeometry(geometry.get());
    QVERIFY(drawer.updateData());
    QVERIFY(drawer.isVertexDataReady());
    QCOMPARE(drawer.points.size(), 0);

    // Both cases give six corners, two triangles' worth, but a raster puts them in the triangles
    // and the outline puts them in the lines. The other list must stay empty.
    const QVector<VertexData> &corners = built ? drawer.triangles : drawer.lines;
    QCOMPARE(corners.size(), 6);
    QCOMPARE((built ? drawer.lines : drawer.triangles).size(), 0);
    QCOMPARE(corners[1].position, point(far));
    QCOMPARE(corners[1].color, QVector3D(1, 0, 0));
    QCOMPARE(corners[1].type, float(VertexData::Triangle));
    // For a raster, y and z of the data tell which corner of the image belongs to the vertex: 1
    // and 1 at the far corner. The outline leaves them at zero.
    QCOMPARE(corners[1].data, built ? QVector3D(0, 1, 1) : QVector3D());
    QCOMPARE(corners[4].data, built ? QVector3D(0, 1, 0) : QVector3D());
    if (!built) {
        QVERIFY(drawer.rasterImage().isNull());
        return;
    }
    const QImage &image = drawer.rasterImage();
    QCOMPARE(image.size(), QSize(width, 100));
    // Image rows grow with Y, so the first line's end at (1, 0) is in row 0 and the far corner in
    // row 99. A pixel away from the ends stays white.
    QCOMPARE(image.pixelColor(1, 0), normal);
    QCOMPARE(image.pixelColor(width - 1, 99), drawn);
    QCOMPARE(image.pixelColor(5, 50), QColor(Qt::white));
}

void TestGcodeDrawer::cappedRasterKeepsEveryEndInside()
{
    // Ten thousand cells of the shortest line would be wider than the
    // geometry lets a raster be.
    const auto geometry = geometryOf({
        { Vector3D(0, 0, 0), Vector3D(1, 0, 0) },
        { Vector3D(1, 0, 0), Vector3D(10000, 20, 0) },
        { Vector3D(10000, 20, 0), Vector3D(0, 20, 0) },
    });
    GcodeDrawer drawer;
    setColors(drawer);
    drawer.setDrawMode(GcodeDrawer::Raster);
    drawer.setGeometry(geometry.get());
    drawer.updateData();
    const QImage &image = drawer.rasterImage();
    // The width is held at the geometry's cap, so the cells become coarser than the shortest line.
    QCOMPARE(image.width(), GCodeGeometry::MaxImageSide);
    // Every end has a pixel of its own, the far corner's on the top row.
    int plotted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            plotted += image.pixelColor(x, y) == normal ? 1 : 0;
    }
    // Three lines have three ends. One scaled to the full width would land a column past the
    // image, where setPixel() writes nothing, and the count would drop to 2.
    QCOMPARE(plotted, 3);
    // The path ends at (0, 20), the least X and greatest Y, which is the first pixel of the last
    // row.
    QCOMPARE(image.pixelColor(0, image.height() - 1), normal);
}

void TestGcodeDrawer::setPixelSkipsWhatIsNotInTheImage_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("logged");
    // Fractions are cut off, so (3.9, 1.5) writes pixel (3, 1). The image is 4 by 2, which makes
    // 4.0 the first X outside it.
    QTest::newRow("inside, truncated") << 3.9 << 1.5 << true << false;
    QTest::newRow("at the upper bound") << 4.0 << 1.0 << false << false;
    QTest::newRow("past the last row") << 1.0 << 2.0 << false << false;
    QTest::newRow("below the first column") << -1.0 << 1.0 << false << false;
    QTest::newRow("infinite") << double(INFINITY) << 0.0 << false << false;
    // NaN is skipped like the others but is the one case that also logs a message; infinity is
    // dropped silently.
    QTest::newRow("NaN") << double(NAN) << 0.0 << false << true;
}

void TestGcodeDrawer::setPixelSkipsWhatIsNotInTheImage()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(bool, written);
    QFETCH(bool, logged);
    QImage image(4, 2, QImage::Format_RGB888);
    image.fill(Qt::white);
    // The copy shares its pixels with the image only until the image is written to, so it keeps
    // the white state to compare with.
    const QImage blank = image;
    // Created before the call, so that a message from setPixel() ends up in it.
    support::MessageLog log;
    GcodeDrawer::setPixel(image, qRgb(10, 20, 30), x, y);
    if (written)
        QCOMPARE(image.pixelColor(int(x), int(y)), QColor(10, 20, 30));
    else
        QCOMPARE(image, blank);
    QCOMPARE(log.messages().filter("Error updating pixel").size(), logged ? 1 : 0);
}

void TestGcodeDrawer::queuedRangesMerge_data()
{
    QTest::addColumn<Ranges>("queued");
    QTest::addColumn<Ranges>("pending");
    QTest::newRow("touching") << Ranges { { 0, 5 }, { 5, 9 } } << Ranges { { 0, 9 } };
    QTest::newRow("apart") << Ranges { { 0, 5 }, { 6, 9 } } << Ranges { { 0, 5 }, { 6, 9 } };
    QTest::newRow("overlapping, later first")
        << Ranges { { 6, 9 }, { 0, 7 } } << Ranges { { 0, 9 } };
    QTest::newRow("bridging two") << Ranges { { 0, 2 }, { 5, 7 }, { 2, 5 } } << Ranges { { 0, 7 } };
    QTest::newRow("inside another") << Ranges { { 0, 9 }, { 3, 4 } } << Ranges { { 0, 9 } };
    // A range whose end is not past its start holds no lines and is not queued.
    QTest::newRow("empty and reversed") << Ranges { { 3, 3 }, { 5, 4 } } << Ranges {};
}

void TestGcodeDrawer::queuedRangesMerge()
{
    QFETCH(Ranges, queued);
    QFETCH(Ranges, pending);
    GcodeDrawer drawer;
    // The queue takes nothing before the first build, so without this call each row would end up
    // with no ranges.
    drawer.updateData();
    for (const GcodeDrawer::Range &range : qAsConst(queued))
        drawer.markChanged(range.first, range.second);
    QCOMPARE(drawer.pendingRanges(), pending);
}

void TestGcodeDrawer::queueingWaitsForABuild()
{
    GcodeDrawer drawer;
    // Nothing is built yet, and the first build colours all lines anyway, so the range is dropped.
    drawer.markChanged(0, 5);
    QVERIFY(drawer.pendingRanges().isEmpty());
    drawer.updateData();
    drawer.markChanged(0, 5);
    QCOMPARE(drawer.pendingRanges(), (Ranges { { 0, 5 } }));
    // Asking for a rebuild empties the queue, and it stays closed until updateData() has built the
    // vertices again.
    drawer.update();
    QVERIFY(drawer.pendingRanges().isEmpty());
    drawer.markChanged(0, 5);
    QVERIFY(drawer.pendingRanges().isEmpty());

    // The throttle marks the drawer for a redraw but keeps what is queued.
    drawer.updateData();
    drawer.markChanged(0, 5);
    // The timer is a child object of the drawer, so the test can find it without an accessor.
    auto *throttle = drawer.findChild<QTimer *>();
    QVERIFY(throttle);
    QCOMPARE(throttle->interval(), 100);
    QSignalSpy fired(throttle, &QTimer::timeout);
    // Waiting runs the event loop, without which the timer could not fire.
    QVERIFY(fired.wait());
    QCOMPARE(drawer.pendingRanges(), (Ranges { { 0, 5 } }));
}

void TestGcodeDrawer::recolourWritesOnlyQueuedLines()
{
    QVector<Piece> pieces { { unknown, Vector3D(0, 0, 0), GeometryLineState::Rapid } };
    for (int k = 1; k <= 6; ++k)
        pieces << Piece { Vector3D(k - 1, 0, 0), Vector3D(k, 0, 0) };
    const auto geometry = geometryOf(pieces);
    GcodeDrawer drawer;
    setColors(drawer);
    drawer.setGeometry(geometry.get());
    drawer.updateData();
    QCOMPARE(drawer.lines.size(), 12);

    for (int i = 1; i <= 4; ++i)
        geometry->lineFlags().setExecuted(i, true);
    drawer.markChanged(2, 4);
    // Without a GL buffer the lists hold the vertices and go up whole.
    QVERIFY(drawer.updateData());
    QVERIFY(drawer.pendingRanges().isEmpty());
    const QVector3D drawnVector = vectorOf(drawn);
    const QVector3D normalVector = vectorOf(normal);
    for (int v = 0; v < drawer.lines.size(); ++v) {
        const int line = v / 2 + 1;
        QCOMPARE(drawer.lines[v].color, line == 2 || line == 3 ? drawnVector : normalVector);
    }
}

void TestGcodeDrawer::recolourTimerRunsOnlyWhileLinesAreQueued()
{
    const auto geometry = geometryOf({ { unknown, Vector3D(0, 0, 0) },
        { Vector3D(0, 0, 0), Vector3D(1, 0, 0) }, { Vector3D(1, 0, 0), Vector3D(2, 0, 0) } });
    GcodeDrawer drawer;
    drawer.setGeometry(geometry.get());
    auto *throttle = drawer.findChild<QTimer *>();
    QVERIFY(throttle);
    // Neither setting a geometry nor building it starts the timer; only queued lines do.
    QVERIFY(!throttle->isActive());
    drawer.updateData();
    QVERIFY(!throttle->isActive());

    drawer.markChanged(1, 2);
    drawer.markChanged(2, 3);
    QVERIFY(throttle->isActive());
    QVERIFY(throttle->isSingleShot());
    QSignalSpy fired(throttle, &QTimer::timeout);
    QVERIFY(fired.wait());
    QVERIFY(!throttle->isActive());
    // The two touching ranges have become one, and the timer leaves it in place; it is
    // updateData() that takes the queue.
    QCOMPARE(drawer.pendingRanges(), (Ranges { { 1, 3 } }));
    drawer.updateData();
    QVERIFY(drawer.pendingRanges().isEmpty());
    QVERIFY(!throttle->isActive());
}

void TestGcodeDrawer::onlyAChangedLookRebuilds_data()
{
    QTest::addColumn<Setter>("set");
    QTest::addColumn<bool>("rebuilds");
    QTest::newRow("nothing") << Setter([](GcodeDrawer &) {}) << false;
    QTest::newRow("the same colours") << Setter([](GcodeDrawer &d) { setColors(d); }) << false;
    // These values have to equal the drawer's defaults. If a default changes, this row has to
    // change with it.
    QTest::newRow("the same simplify") << Setter([](GcodeDrawer &d) {
        d.setSimplify(false);
        d.setSimplifyPrecision(0);
        d.setShowG0Path(true);
        d.setZMovementColored(true);
    }) << false;
    QTest::newRow("a colour") << Setter([](GcodeDrawer &d) { d.setColorDrawn(Qt::white); }) << true;
    QTest::newRow("the Z colour") << Setter([](GcodeDrawer &d) { d.setColorZMovement(Qt::white); })
                                  << true;
    QTest::newRow("rapids hidden")
        << Setter([](GcodeDrawer &d) { d.setShowG0Path(false); }) << true;
    QTest::newRow("simplified") << Setter([](GcodeDrawer &d) { d.setSimplify(true); }) << true;
    // Simplifying is off here, and grey is off in the grey range row, yet a changed value still
    // counts as a changed look and rebuilds.
    QTest::newRow("precision") << Setter([](GcodeDrawer &d) { d.setSimplifyPrecision(0.5); })
                               << true;
    QTest::newRow("grey range") << Setter([](GcodeDrawer &d) { d.setGrayscaleMax(1000); }) << true;
    QTest::newRow("Z colouring") << Setter([](GcodeDrawer &d) { d.setZMovementColored(false); })
                                 << true;
    QTest::newRow("raster") << Setter([](GcodeDrawer &d) { d.setDrawMode(GcodeDrawer::Raster); })
                            << true;
}

void TestGcodeDrawer::onlyAChangedLookRebuilds()
{
    QFETCH(Setter, set);
    QFETCH(bool, rebuilds);
    const auto geometry
        = geometryOf({ { unknown, Vector3D(0, 0, 0) }, { Vector3D(0, 0, 0), Vector3D(1, 0, 0) } });
    GcodeDrawer drawer;
    setColors(drawer);
    drawer.setGeometry(geometry.get());
    // Uses up the changes made by setColors(), so that the second call below reacts only to what
    // the row's setter does.
    drawer.updateIfChanged();
    drawer.updateData();
    QVERIFY(drawer.isVertexDataReady());
    // Queued so that the test can see whether the range survives the setter.
    drawer.markChanged(1, 2);

    set(drawer);
    drawer.updateIfChanged();
    // A rebuild drops what was queued, for it colours every line anew.
    QCOMPARE(!drawer.isVertexDataReady(), rebuilds);
    QCOMPARE(drawer.pendingRanges().isEmpty(), rebuilds);
}

void TestGcodeDrawer::thinningJoinsRunsOfOneKind_data()
{
    QTest::addColumn<QVector<Piece>>("pieces");
    QTest::addColumn<int>("factor");
    QTest::addColumn<Ranges>("runs");

    // After the start: five feeds end to end, a rapid, three feeds.
    QVector<Piece> mixed { { unknown, Vector3D(0, 0, 0) } };
    // The runs count drawn segments from 0, not lines, as the start has no vertices: the feeds are
    // segments 0 to 4, the rapid is 5 and the last feeds are 6 to 8.
    for (int k = 1; k <= 5; ++k)
        mixed << Piece { Vector3D(k - 1, 0, 0), Vector3D(k, 0, 0) };
    mixed << Piece { Vector3D(5, 0, 0), Vector3D(5, 5, 0), GeometryLineState::Rapid };
    // The first of these starts at Y 5, where the rapid ends, so only the change of kind can part
    // the runs.
    for (int k = 1; k <= 3; ++k)
        mixed << Piece { Vector3D(5, k + 4, 0), Vector3D(5, k + 5, 0) };
    QTest::newRow("none") << mixed << 1
                          << Ranges { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 4, 5 }, { 5, 6 },
                                 { 6, 7 }, { 7, 8 }, { 8, 9 } };
    // Pairs are counted afresh in each run, so five feeds give 2 + 2 + 1 and three give 2 + 1.
    QTest::newRow("pairs, never across the rapid")
        << mixed << 2 << Ranges { { 0, 2 }, { 2, 4 }, { 4, 5 }, { 5, 6 }, { 6, 8 }, { 8, 9 } };
    // A factor longer than the run takes the whole run and stops at its end.
    QTest::newRow("whole runs") << mixed << 8 << Ranges { { 0, 5 }, { 5, 6 }, { 6, 9 } };

    // Two feeds with a gap between them: the second starts elsewhere.
    const QVector<Piece> gap { { unknown, Vector3D(0, 0, 0) },
        { Vector3D(0, 0, 0), Vector3D(1, 0, 0) }, { Vector3D(1, 0, 0), Vector3D(2, 0, 0) },
        { Vector3D(7, 0, 0), Vector3D(8, 0, 0) } };
    // All three are feeds, but the third starts at X 7 while the second ended at X 2; joining them
    // would draw a line across the gap.
    QTest::newRow("not across a gap") << gap << 4 << Ranges { { 0, 2 }, { 2, 3 } };
}

void TestGcodeDrawer::thinningJoinsRunsOfOneKind()
{
    QFETCH(QVector<Piece>, pieces);
    QFETCH(int, factor);
    QFETCH(Ranges, runs);
    const auto geometry = geometryOf(pieces);
    GcodeDrawer drawer;
    drawer.setGeometry(geometry.get());
    drawer.updateData();
    // Confirms that each piece after the start has its own segment, which the numbering in the
    // expected runs depends on.
    QCOMPARE(drawer.lines.size(), 2 * (pieces.size() - 1));
    QCOMPARE(drawer.thinnedSegments(factor), runs);
}

void TestGcodeDrawer::thinningFitsTheBudget_data()
{
    QTest::addColumn<int>("budget");
    QTest::addColumn<int>("factor");
    // The factor is the smallest power of two that, times the budget, reaches the 18 vertices; a
    // negative budget sets no bound. Budget 9 needs 2 (9 * 2 = 18), budget 8 needs 4 because 8 * 2
    // is only 16, and budget 4 needs 8 because 4 * 4 is also 16.
    QTest::newRow("no bound") << -1 << 1;
    QTest::newRow("room for all") << 18 << 1;
    QTest::newRow("half") << 9 << 2;
    QTest::newRow("a little under half") << 8 << 4;
    QTest::newRow("a quarter") << 5 << 4;
    QTest::newRow("under a quarter") << 4 << 8;
}

void TestGcodeDrawer::thinningFitsTheBudget()
{
    QFETCH(int, budget);
    QFETCH(int, factor);
    // Nine segments after the start: eighteen vertices.
    QVector<Piece> pieces { { unknown, Vector3D(0, 0, 0) } };
    for (int k = 1; k <= 9; ++k)
        pieces << Piece { Vector3D(k - 1, 0, 0), Vector3D(k, 0, 0) };
    const auto geometry = geometryOf(pieces);
    GcodeDrawer drawer;
    drawer.setGeometry(geometry.get());
    drawer.updateData();
    QCOMPARE(drawer.thinningFor(budget), factor);
}

void TestGcodeDrawer::goesWithItsGeometry_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<bool>("ownGeometryFirst");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("lines cleared") << 0 << false << true;
    QTest::newRow("records cleared") << 1 << false << true;
    QTest::newRow("geometry destroyed") << 2 << false << true;
    // The lines are cleared here as in the first row, but the drawer no longer shows this geometry
    // and must survive.
    QTest::newRow("own geometry set back first") << 0 << true << false;
}

void TestGcodeDrawer::goesWithItsGeometry()
{
    QFETCH(int, event);
    QFETCH(bool, ownGeometryFirst);
    QFETCH(bool, deleted);
    auto geometry = geometryOf({ { Vector3D(0, 0, 0), Vector3D(1, 0, 0) } });
    // On the heap, because the geometry's end deletes the drawer; one on the stack would be
    // destroyed twice. The QPointer turns null by itself when that happens.
    QPointer<GcodeDrawer> drawer = new GcodeDrawer;
    drawer->setGeometry(geometry.get());
    QCOMPARE(drawer->geometry(), geometry.get());
    if (ownGeometryFirst) {
        // Passing null sends the drawer back to a geometry of its own, so geometry() differs from
        // the one the test holds.
        drawer->setGeometry(nullptr);
        QVERIFY(drawer->geometry() != geometry.get());
    }
    switch (event) {
    case 0:
        geometry->lines().clear();
        break;
    case 1:
        geometry->lineFlags().clear();
        break;
    default:
        geometry.reset();
    }
    // No event loop runs between the event and this check, so the drawer has to be deleted at once
    // and not by a deferred delete.
    QCOMPARE(drawer.isNull(), deleted);
    // Frees the drawer that survived; for the other rows the pointer is null and this does
    // nothing.
    delete drawer;
}

// The main() made here also sets up the application object, whose event handling the timer tests
// need.
QTEST_MAIN(TestGcodeDrawer)
#include "tst_gcodedrawer.moc"
