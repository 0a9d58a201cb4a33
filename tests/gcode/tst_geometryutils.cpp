/*
 * Checks the geometry that the G-code handling rests on: boxes that use NaN for "not set yet",
 * segments, file name suffixes, the cutting of moves at a height map's spacing, the walk over
 * point pairs and the line reader. A method ending in _data fills a table, and the method it is
 * named after runs once per row and fetches the columns by name. Objects are built inside the
 * tests, so no state passes from one test to another. The splitting tests read their result
 * through piecesOf, which copies the pieces out of the splitter.
 */
#include "gcode/bounds.h"
#include "gcode/heightmapsplitter.h"
#include "gcode/pointpaircursor.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"

#include "support/messagelog.h"
#include "support/vectorstring.h"
#include "util/matrix4x4.h"
#include "util/threadtask.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

// Lets a box travel through QVariant, which addColumn and QFETCH need. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Bounds)

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Walks the linked chunks and copies only the used records of each. The copy matters because a
// later splitRange starts afresh in the same memory.
std::vector<LineSegment> piecesOf(const HeightMapSplitter &splitter)
{
    std::vector<LineSegment> pieces;
    for (auto chunk = splitter.pieces().firstChunk(); chunk; chunk = chunk->next) {
        for (int i = 0; i < chunk->used(); ++i)
            pieces.push_back(chunk->records[i]);
    }
    return pieces;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. Column names and types in a _data
// slot must match the QFETCH lines of its test, or the test aborts.
class TestGeometryUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boundsGrowPastNaN();
    void boundsContain_data();
    void boundsContain();
    void boundsMoveAndTransform();
    void segmentSpansABox();
    void fileNames_data();
    void fileNames();
    void splitsAtTheGridSpacing_data();
    void splitsAtTheGridSpacing();
    void zeroLengthAndZOnlyPieces();
    void pointPairs();
    void readerReadsLinesAndReportsToTheTask();
};

void TestGeometryUtils::boundsGrowPastNaN()
{
    // A NaN coordinate gives way to the number on the other side, so the box shrinks to the single
    // point (1, 2, 3) with size 0 rather than turning NaN.
    const Bounds single = Bounds::fromPoints(Vector3D(NaN, NaN, NaN), Vector3D(1, 2, 3));
    QCOMPARE(single.lower(), Vector3D(1, 2, 3));
    QCOMPARE(single.size(), Vector3D(0, 0, 0));

    Bounds box;
    box.makeEmpty();
    QVERIFY(std::isnan(box.lower()[0]));
    // The first point replaces the NaN corners and the second widens the box: X runs from -2 to 1,
    // Y from -1 to 4 and Z from 0 to 1.
    box.extend(Vector3D(1, -1, 0));
    box.extend(Vector3D(-2, 4, 1));
    QCOMPARE(box.lower(), Vector3D(-2, -1, 0));
    QCOMPARE(box.upper(), Vector3D(1, 4, 1));
    QCOMPARE(box.center(), Vector3D(-0.5f, 1.5f, 0.5f));
    // Z is dropped: the width is 1 - (-2) = 3 and the height is 4 - (-1) = 5.
    QCOMPARE(box.toRectXY(), QRectF(-2, -1, 3, 5));

    Bounds empty;
    empty.makeEmpty();
    // An empty box becomes a box of no size at the origin, for callers that cannot deal with NaN.
    empty.zeroNaN();
    QCOMPARE(empty, Bounds::fromPoints(Vector3D(0, 0, 0), Vector3D(0, 0, 0)));

    // A plain comparison with NaN is false, so its result would hang on the order of the
    // arguments. NaN is therefore tried on either side, and the result is NaN only where both are.
    QCOMPARE(nanAwareMin(NaN, 2), 2.0);
    QVERIFY(std::isnan(nanAwareMax(NaN, NaN)));
    QCOMPARE(nanAwareMax(1, NaN), 1.0);
    QCOMPARE(nanTo(NaN, 7), 7.0);
}

void TestGeometryUtils::boundsContain_data()
{
    QTest::addColumn<Bounds>("outer");
    QTest::addColumn<Bounds>("inner");
    QTest::addColumn<bool>("skipFlatAxes");
    QTest::addColumn<bool>("contained");
    const Bounds flat = Bounds::fromPoints(Vector3D(0, 0, 0), Vector3D(10, 10, 0));
    // Reaches from -5 to 5 in Z, so it leaves the flat box along that axis alone.
    const Bounds deep = Bounds::fromPoints(Vector3D(1, 1, -5), Vector3D(2, 2, 5));
    const Bounds box = Bounds::fromPoints(Vector3D(0, 0, -10), Vector3D(10, 10, 10));
    // The flag drops an axis on which the outer box has no extent. In X and Y, 1 to 2 still has to
    // lie within 0 to 10.
    QTest::newRow("flat box skips Z") << flat << deep << true << true;
    QTest::newRow("flat box checks Z") << flat << deep << false << false;
    QTest::newRow("inside") << box << deep << false << true;
    // The flag is on here, but this outer box has depth on each axis, so nothing is skipped and X
    // = -1 fails.
    QTest::newRow("sticks out in X")
        << box << Bounds::fromPoints(Vector3D(-1, 0, 0), Vector3D(1, 1, 1)) << true << false;
    // The inner box is flat in X and Y, yet its top at 11 lies above 10 and still counts.
    QTest::newRow("above in Z") << box << Bounds::fromPoints(Vector3D(1, 1, 0), Vector3D(1, 1, 11))
                                << true << false;
}

void TestGeometryUtils::boundsContain()
{
    QFETCH(Bounds, outer);
    QFETCH(Bounds, inner);
    QFETCH(bool, skipFlatAxes);
    QFETCH(bool, contained);
    QCOMPARE(outer.contains(inner, skipFlatAxes), contained);
}

void TestGeometryUtils::boundsMoveAndTransform()
{
    const Bounds box = Bounds::fromPoints(Vector3D(0, 0, 0), Vector3D(2, 1, 1));
    QCOMPARE(box.translated(Vector3D(1, 1, 1)),
        Bounds::fromPoints(Vector3D(1, 1, 1), Vector3D(3, 2, 2)));
    // A quarter turn about Z and a shift along X; the fourth row is ignored.
    Matrix4x4 matrix;
    matrix(0, 0) = 0;
    matrix(0, 1) = -1;
    matrix(1, 0) = 1;
    matrix(1, 1) = 0;
    matrix(0, 3) = 10;
    matrix(3, 0) = 5;
    // The matrix sends (x, y) to (10 - y, x). With x from 0 to 2 and y from 0 to 1, X comes out as
    // 9 to 10 and Y as 0 to 2, with lower and upper sorted anew.
    QCOMPARE(box.transformed(matrix), Bounds::fromPoints(Vector3D(9, 0, 0), Vector3D(10, 2, 1)));
}

void TestGeometryUtils::segmentSpansABox()
{
    const Segment3D axis(Vector3D(0, 0, 0), Vector3D(1, 0, 0));
    const Segment3D span
        = axis.spanOfBox(Bounds::fromPoints(Vector3D(-3, -1, -1), Vector3D(5, 1, 1)));
    // The box is projected on the line of the segment, so the span may reach past both ends but
    // stays on the axis, at Y = Z = 0.
    QCOMPARE(span, Segment3D(Vector3D(-3, 0, 0), Vector3D(5, 0, 0)));
    QCOMPARE(axis.extended(1), Segment3D(Vector3D(-1, 0, 0), Vector3D(2, 0, 0)));
    // A default segment has no direction to measure along, and the answer is NaN instead of a
    // number that looks valid.
    QVERIFY(std::isnan(Segment3D().projectionParameter(Vector3D(1, 1, 1))));
    // The offset of 7 in Y is perpendicular to the axis and does not count.
    QCOMPARE(axis.projectionParameter(Vector3D(0.25f, 7, 0)), 0.25f);
}

void TestGeometryUtils::fileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("gcode");
    QTest::addColumn<bool>("heightMap");
    // Suffixes match whatever their case, and the rows below show that only the whole last suffix
    // counts: neither .gcodes nor .nc.bak passes.
    QTest::newRow(".GCODE") << "part.GCODE" << true << false;
    QTest::newRow(".NC") << "a/b.NC" << true << false;
    QTest::newRow(".Tap") << "x.Tap" << true << false;
    QTest::newRow(".txt") << "x.txt" << true << false;
    QTest::newRow(".gcodes") << "x.gcodes" << false << false;
    QTest::newRow(".nc.bak") << "x.nc.bak" << false << false;
    QTest::newRow(".MAP") << "surface.MAP" << false << true;
}

void TestGeometryUtils::fileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, gcode);
    QFETCH(bool, heightMap);
    QCOMPARE(isGCodeFile(name), gcode);
    QCOMPARE(isHeightMapFile(name), heightMap);
}

void TestGeometryUtils::splitsAtTheGridSpacing_data()
{
    QTest::addColumn<Vector3D>("end");
    QTest::addColumn<float>("stepX");
    QTest::addColumn<float>("stepY");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<float>("firstLength");
    QTest::newRow("exact multiple") << Vector3D(10, 0, 0) << 2.5f << 2.5f << 4 << 2.5f;
    // Whole steps come first and the rest goes in the last piece: 3 + 3 + 3 + 1.
    QTest::newRow("remainder piece") << Vector3D(10, 0, 0) << 3.0f << 3.0f << 4 << 3.0f;
    // Cutting every 2.5 in X moves Y by 0.25 each time, hence the hypot. The Y spacing of 5 asks
    // for no cut, as Y only travels 1.
    QTest::newRow("step follows X")
        << Vector3D(10, 1, 0) << 2.5f << 5.0f << 4 << std::hypot(2.5f, 0.25f);
    QTest::newRow("shorter than a step") << Vector3D(1, 0, 0) << 2.5f << 2.5f << 1 << 1.0f;
    // A zero spacing would ask for endless pieces.
    QTest::newRow("zero spacings") << Vector3D(10, 0, 0) << 0.0f << 0.0f << 1 << 10.0f;
    QTest::newRow("zero spacing along the move")
        << Vector3D(10, 0, 0) << 0.0f << 5.0f << 1 << 10.0f;
    QTest::newRow("infinite spacing")
        << Vector3D(10, 0, 0) << std::numeric_limits<float>::infinity() << 1.0f << 1 << 10.0f;
}

void TestGeometryUtils::splitsAtTheGridSpacing()
{
    QFETCH(Vector3D, end);
    QFETCH(float, stepX);
    QFETCH(float, stepY);
    QFETCH(int, pieces);
    QFETCH(float, firstLength);
    HeightMapSplitter splitter(stepX, stepY);
    LineSegment piece(Vector3D(0, 0, 0), end);
    // A marker value: finding it on the last piece shows that the state of the source line went
    // along.
    piece.state().setFeed(123);
    GeometryLines lines;
    lines.append(piece);
    support::MessageLog log;
    // Both ends of the range are included, so 0, 0 means the first line alone.
    splitter.splitRange(lines, 0, 0);
    const auto split = piecesOf(splitter);
    QCOMPARE(int(split.size()), pieces);
    QVERIFY(log.messages().isEmpty());
    const Vector3D d(
        split[0].end()[0] - split[0].start()[0], split[0].end()[1] - split[0].start()[1], 0);
    QVERIFY(qAbs(std::hypot(d[0], d[1]) - firstLength) < 1e-4f);
    QCOMPARE(split.front().start(), piece.start());
    QCOMPARE(split.back().end(), piece.end());
    for (size_t i = 1; i < split.size(); ++i)
        QCOMPARE(split[i].start(), split[i - 1].end());
    QCOMPARE(split.back().state().feed(), 123.0f);
    QCOMPARE(splitter.last()->end(), piece.end());
}

void TestGeometryUtils::zeroLengthAndZOnlyPieces()
{
    HeightMapSplitter splitter(1, 1);
    LineSegment still(Vector3D(1, 1, 0), Vector3D(1, 1, 0));
    LineSegment plunge(Vector3D(0, 0, 0), Vector3D(0, 0, -5));
    // Set by hand, since no parser runs here to mark the move.
    plunge.state().setZOnly(true);
    GeometryLines lines;
    lines.append(still);
    lines.append(plunge);
    support::MessageLog log;
    splitter.splitRange(lines, 0, 1);
    // Neither line travels in XY, and each still gives one piece, but only one message is logged
    // for the two.
    QCOMPARE(int(piecesOf(splitter).size()), 2);
    QCOMPARE(log.messages().size(), 1);
    QVERIFY(log.messages().at(0).contains(QLatin1String("[subXY] ERROR length:")));
    // The next split starts afresh in the same memory.
    splitter.splitRange(lines, 1, 1);
    // One piece and not three: the result of the first split is gone.
    QCOMPARE(int(piecesOf(splitter).size()), 1);
}

void TestGeometryUtils::pointPairs()
{
    // Two points per chunk, so that the third point opens a second chunk.
    chunk_storage<Vector3D> points(2);
    PointPairCursor none(&points);
    QVERIFY(!none.next());
    *points.take() = Vector3D(0, 0, 0);
    PointPairCursor one(&points);
    QVERIFY(!one.next());
    // Across a chunk boundary.
    *points.take() = Vector3D(3, 4, 0);
    *points.take() = Vector3D(3, 4, 2);
    PointPairCursor three(&points);
    QVERIFY(three.next());
    QCOMPARE(three.from(), Vector3D(0, 0, 0));
    QCOMPARE(three.to(), Vector3D(3, 4, 0));
    // The cursor has moved on by one pair. Without the reset the first leg would be missing from
    // the length, which is 5 (a 3-4-5 triangle) + 2 = 7.
    three.reset();
    QCOMPARE(three.polylineLength(), 7.0f);
    // Measuring the length walks the cursor to its end.
    QVERIFY(three.atEnd());
}

void TestGeometryUtils::readerReadsLinesAndReportsToTheTask()
{
    ProgramData data;
    // loadText returns true on failure, hence the negation.
    QVERIFY(!data.loadText(QStringLiteral("G1 X1\nG1 X2\n")));
    ThreadTask task(100);
    ProgramDataReader reader(&data, &task);
    QCOMPARE(reader.lineCount(), data.lineCount());
    // Lines count from 0, and the text comes back without its line break.
    QCOMPARE(reader.lineAt(1).toString(), QStringLiteral("G1 X2"));
    // The one guard against reading outside the program: the walk relies on it.
    QVERIFY(reader.lineAt(-1).isNull());
    QVERIFY(reader.lineAt(reader.lineCount()).isNull());
    reader.setProgress(2);
    QCOMPARE(task.progress(), 2);
    QVERIFY(!reader.isCancelled());
    task.cancel();
    QVERIFY(reader.isCancelled());
    // A reader without a task is allowed and never reports a cancel.
    ProgramDataReader withoutTask(&data, nullptr);
    QVERIFY(!withoutTask.isCancelled());
}

QTEST_GUILESS_MAIN(TestGeometryUtils)
#include "tst_geometryutils.moc"
