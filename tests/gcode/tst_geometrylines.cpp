/*
 * Exercises the containers that hold a tool path as line pieces, from the plain growing array and
 * the chunked record store up to the compact path store built on them. The path tests append
 * pieces whose starts, states or rotary values often repeat, then check both how few of these were
 * kept and that every piece still reads back as it went in. Several tests pin exact capacities and
 * byte counts, so a change to a growth rule or record layout shows up here even when reading still
 * works. Each test builds its own containers, so none depends on what another left behind.
 */
#include "gcode/geometrylines.h"

#include "support/messagelog.h"
#include "support/vectorstring.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

// Qt Test runs the private slots as test functions. A slot whose name ends in _data fills the
// table for its namesake, which then runs once per row and reads its columns with QFETCH.
class TestGeometryLines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sequentialStorageGrowsByTheLargerOfShortfallAndStep();
    void sequentialStorageDoublesOnceItOutgrowsItsStep();
    void sequentialStorageInsertsAndRemovesRuns();
    void chunkStorageNeverMovesRecords();
    void chunkStorageHandsOutRuns();
    void growSizesSnapToTheNearestStep_data();
    void growSizesSnapToTheNearestStep();
    void memUsageCountsIndexAndChunks();
    void clearAnnouncesAndFreesEverything();
    void resetRefillsTheSameMemory();
    void stateBitsHaveTheirPlaces();
    void containsPointWithinTolerance_data();
    void containsPointWithinTolerance();
    void flagsAreBuiltAndSet();
    void rotaryValuesAreKeptOncePerRun();
    void piecesReadBackAsAppended_data();
    void piecesReadBackAsAppended();
};

namespace {

// How a test path is made: every piece starts where the last ended but
// every jumpEvery-th, which starts elsewhere, and a new state begins every
// stateRun pieces.
struct PathShape
{
    // The field order matters, because the rows fill this struct by position: { 300, 64, 63 } is
    // 300 pieces, a jump every 64th and a new state every 63rd.
    int count = 0;
    // Zero means that no piece jumps.
    int jumpEvery = 0;
    // Used as a divisor, so it must not be zero. At 1 every piece gets a new state.
    int stateRun = 1;
};

// Builds the pieces in order, carrying the last end and the current state along. The results
// depend only on the shape, so the rows can state exact counts of starts and states.
QVector<LineSegment> pathOf(const PathShape &shape)
{
    QVector<LineSegment> pieces;
    Vector3D at(0, 0, 0);
    GeometryLineState state;
    state.setDefaults();
    for (int i = 0; i < shape.count; ++i) {
        Vector3D start = at;
        // With jumpEvery 64 this picks pieces 63, 127, 191 and so on. The start it sets has y =
        // -1, while ends have y from 0 to 6, so a jump can never match the previous end by chance.
        if (shape.jumpEvery > 0 && i % shape.jumpEvery == shape.jumpEvery - 1)
            start = Vector3D(float(i), -1, 2);
        // The remainder takes the sign of -i, so z runs through 0, -1 and -2. Successive ends
        // therefore always differ.
        const Vector3D end(float(i % 1000) * 0.25f, float(i % 7), float(-i % 3));
        if (i % shape.stateRun == 0) {
            // The feed is different for each new state, so two neighbouring runs differ even where
            // their motion value is the same.
            state.setFeed(float(100 + i));
            state.setMotion(i % 4);
        }
        pieces << LineSegment(start, end, state);
        at = end;
    }
    return pieces;
}

// Compares bits instead of values: a NaN matches the same NaN, and +0 does not match -0. An == on
// floats would give the opposite answer in both cases.
bool sameBytes(const Vector3D &a, const Vector3D &b)
{
    return std::memcmp(&a, &b, sizeof(Vector3D)) == 0;
}

// Any padding in the state would be compared too, so a layout change that adds some could make
// equal states look different.
bool sameBytes(const GeometryLineState &a, const GeometryLineState &b)
{
    return std::memcmp(&a, &b, sizeof(GeometryLineState)) == 0;
}

} // namespace

// Lets a list of pieces be a column of a test table. The macro has to stand at global scope, hence
// its place after the unnamed namespace, and before the first use of the type in addColumn.
Q_DECLARE_METATYPE(QVector<LineSegment>)

void TestGeometryLines::sequentialStorageGrowsByTheLargerOfShortfallAndStep()
{
    // The fifth append lacks one place, so the step of 4 wins and the capacity becomes 8. The
    // insert at the front then fits without growth.
    sequential_storage<int> items(4);
    items.append(1);
    QCOMPARE(items.capacity(), 4);
    for (int i = 2; i <= 5; ++i)
        items.append(i);
    QCOMPARE(items.capacity(), 8);
    items.insert(0, 0);
    QCOMPARE(items.count(), 6);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(items[i], i);
    items.appendCopies(11, -1);
    QCOMPARE(items.capacity(), 17); // shortfall 9 beats the step
    // Clearing drops the records but keeps the array, so refilling up to 17 records needs no new
    // memory.
    items.clear();
    QCOMPARE(items.count(), 0);
    QCOMPARE(items.capacity(), 17);
    QCOMPARE(sequential_storage<int>::defaultGrowStep, 4194304);
}

void TestGeometryLines::sequentialStorageDoublesOnceItOutgrowsItsStep()
{
    // A small step must not make filling the array quadratic.
    sequential_storage<int> items(4);
    // Records each distinct capacity once, which gives the whole history of growth over the 1000
    // appends.
    QVector<int> capacities;
    for (int i = 0; i < 1000; ++i) {
        items.append(i);
        if (capacities.isEmpty() || capacities.last() != items.capacity())
            capacities << items.capacity();
    }
    QCOMPARE(capacities, (QVector<int> { 4, 8, 16, 32, 64, 128, 256, 512, 1024 }));
    QCOMPARE(QVector<int>(items.begin(), items.end()).last(), 999);
    // The step stays the least growth.
    sequential_storage<int> stepped(100);
    // An explicit reserve is exact and ignores the step. The 11 copies then lack one place:
    // doubling would give 20, the step gives 10 + 100 = 110, and the larger one is taken.
    stepped.reserve(10);
    stepped.appendCopies(11, 0);
    QCOMPARE(stepped.capacity(), 110);
}

void TestGeometryLines::sequentialStorageInsertsAndRemovesRuns()
{
    sequential_storage<int> items(4);
    for (int i = 0; i < 4; ++i)
        items.append(i);
    // The copied record lives in the array that the growth frees.
    items.insert(1, 2, items[3]);
    QCOMPARE(items.capacity(), 8);
    // The insert left 0, 3, 3, 1, 2, 3. Removing two records from index 3 takes out the 1 and the
    // 2.
    items.remove(3, 2);
    QCOMPARE(QVector<int>(items.begin(), items.end()), QVector<int>({ 0, 3, 3, 3 }));
    // One record of its own, appended into a full array and inserted before
    // itself: neither growth nor the shift may change what is copied.
    items.append(items[0]);
    QCOMPARE(items.capacity(), 8);
    items.append(items[1]);
    items.append(items[2]);
    items.append(items[3]);
    QCOMPARE(items.count(), 8);
    // The array is full at 8 records here, so this append must grow while its argument still
    // refers to the old array.
    items.append(items[1]);
    // Index 1 holds 3 before the shift and 0 after it. A copy read too late would put 0 at the
    // front instead of 3.
    items.insert(0, items[1]);
    QCOMPARE(
        QVector<int>(items.begin(), items.end()), QVector<int>({ 3, 0, 3, 3, 3, 0, 3, 3, 3, 3 }));
    // Unlike clear, release also gives back the array. The grow step stays, so the container can
    // be filled again under the same rule.
    items.release();
    QCOMPARE(items.count(), 0);
    QCOMPARE(items.capacity(), 0);
    QCOMPARE(items.growStep(), 4);
}

void TestGeometryLines::chunkStorageNeverMovesRecords()
{
    BaseGeometryLines<Vector3D> ends;
    ends.setGrowSizes(0);
    // The capacity counts whole records, not bytes: 16777216 / 12 gives 1398101, and the 4 bytes
    // left over are not used.
    const int perChunk = ends.chunkCapacity();
    QCOMPARE(perChunk, int(16777216 / sizeof(Vector3D)));
    // This pointer is kept across the filling of a second chunk. Callers may hold such pointers
    // only because growth adds chunks and never copies the old ones.
    Vector3D *first = ends.append(Vector3D(1, 2, 3));
    for (int i = 1; i < perChunk + 10; ++i)
        ends.append(Vector3D(float(i), 0, 0));
    QCOMPARE(ends.chunkCount(), 2);
    QCOMPARE(ends.count(), perChunk + 10);
    QCOMPARE(ends.at(0), first);
    QCOMPARE(*first, Vector3D(1, 2, 3));
    QCOMPARE((*ends.at(perChunk + 9))[0], float(perChunk + 9));
    // Every record is found from its number, on both sides of the boundary.
    for (int i = 1; i < ends.count(); ++i)
        QCOMPARE((*ends.at(i))[0], float(i));
}

void TestGeometryLines::chunkStorageHandsOutRuns()
{
    chunk_storage<int> store(4);
    // The reserved chunk holds 6 records although the usual capacity is 4, so the runs of 4 and 2
    // that follow lie side by side in it.
    store.reserve(6);
    int *first = store.take(4);
    QCOMPARE(store.take(2), first + 4);
    int *run = store.take(3); // no room left: a chunk of the usual capacity
    QCOMPARE(store.take(), run + 3);
    store.take(5); // larger than a chunk: a chunk of its own
    QCOMPARE(store.chunkCount(), 3);
    // The three chunks hold 6, 4 and 5 records. The memory figure below adds a fixed 48 bytes for
    // the store, 40 for each chunk and 4 for each int.
    QCOMPARE(store.allocated(), qint64(15));
    QCOMPARE(store.memUsage(), qint64(48 + 3 * 40 + 4 * (6 + 4 + 5)));
    store.release();
    QCOMPARE(store.memUsage(), qint64(48));
}

void TestGeometryLines::growSizesSnapToTheNearestStep_data()
{
    QTest::addColumn<int>("programLines");
    QTest::addColumn<int>("chunkCapacity");
    // One end is kept for every piece.
    constexpr int end = int(sizeof(Vector3D));
    QTest::newRow("small program keeps the defaults") << 5 << 16777216 / end;
    QTest::newRow("12 million lines") << 12000000 << 16777216 / end;
    QTest::newRow("18 million lines") << 18874368 << 33554432 / end;
    QTest::newRow("30 million lines") << 30000000 << 67108864 / end;
    // At 12 bytes an end, this many lines come to more bytes than an int can hold, so the size
    // must be worked out in a wider type to land on the largest step.
    QTest::newRow("largest int") << 2147483647 << 67108864 / end;
}

void TestGeometryLines::growSizesSnapToTheNearestStep()
{
    QFETCH(int, programLines);
    QFETCH(int, chunkCapacity);
    // Has to exist before setGrowSizes is called, to catch its message. It also covers the
    // construction of the lines, which must therefore log nothing for the count of one to hold.
    support::MessageLog log;
    GeometryLines lines;
    lines.setGrowSizes(programLines);
    QCOMPARE(lines.chunkCapacity(), chunkCapacity);
    QCOMPARE(log.messages().size(), 1);
    QVERIFY(log.messages().at(0).contains(QLatin1String("[bm_lines] Lines storage grow size")));
}

void TestGeometryLines::memUsageCountsIndexAndChunks()
{
    GeometryLines lines;
    // The cost of an empty container, which allocates nothing for records until the first append.
    // The same 176 appears as a term in the sum below.
    QCOMPARE(lines.memUsage(), qint64(176));
    lines.append(LineSegment(Vector3D(0, 0, 0), Vector3D(1, 0, 0)));
    // The chunk of ends, and the first steps of the marks, the kept starts
    // and states and the rotary runs.
    QCOMPARE(lines.memUsage(),
        8 * 64 + qint64(16777216 / 12) * 12 + 40 + 176 + 4096 * (24 + 12 + 12 + 28));
}

void TestGeometryLines::clearAnnouncesAndFreesEverything()
{
    GeometryLines lines;
    // The spy must be connected before clear is called, as it only sees signals sent after that.
    QSignalSpy cleared(lines.events(), &GeometryEvents::cleared);
    lines.append(LineSegment(Vector3D(0, 0, 0), Vector3D(1, 0, 0)));
    lines.clear();
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(lines.count(), 0);
    QCOMPARE(lines.memUsage(), qint64(176));
    // Still usable afterwards.
    lines.append(LineSegment(Vector3D(0, 0, 0), Vector3D(2, 0, 0)));
    QCOMPARE(lines.count(), 1);
}

void TestGeometryLines::resetRefillsTheSameMemory()
{
    GeometryLines lines;
    lines.append(LineSegment(Vector3D(0, 0, 0), Vector3D(1, 0, 0)));
    const Vector3D *first = &lines.end(0);
    // Starts away from the last end, so a second start is kept and reset has more than one to
    // forget.
    lines.append(LineSegment(Vector3D(0, 0, 0), Vector3D(1, 0, 0)));
    lines.reset();
    QCOMPARE(lines.count(), 0);
    QCOMPARE(lines.startCount(), 0);
    QCOMPARE(lines.stateCount(), 0);
    lines.append(LineSegment(Vector3D(5, 0, 0), Vector3D(3, 0, 0)));
    // The same address shows that reset kept the chunk and writes from its beginning again, where
    // clear would have freed it.
    QCOMPARE(&lines.end(0), first);
    QCOMPARE(lines.chunkCount(), 1);
    QCOMPARE(lines.start(0), Vector3D(5, 0, 0));
}

void TestGeometryLines::stateBitsHaveTheirPlaces()
{
    GeometryLineState state;
    state.setDefaults();
    QCOMPARE(state.flags(), quint16(3));
    state.setMotion(GeometryLineState::ArcCcw);
    state.setPlane(2);
    state.setCompensation(3);
    state.setSpindleDirection(2);
    state.setOffsetNumber(7);
    state.setMetric(false);
    // The whole word is compared, so a setter that spills into a neighbouring field fails here.
    // Bit 0 was set in the default 3 and is absent now, so setters must replace old bits, not just
    // add new ones.
    QCOMPARE(state.flags(), quint16(0x0002 | 0x0080 | 0x0300 | 0x0800 | 0x3000 | 0x8000));
    QVERIFY(state.isArc());
    QVERIFY(!state.isArcCw());
    QCOMPARE(state.offsetNumber(), quint16(7));
    // Changing the motion again must leave the plane set earlier untouched.
    state.setMotion(GeometryLineState::Rapid);
    QVERIFY(state.isRapid());
    QCOMPARE(state.plane(), 2);
}

void TestGeometryLines::containsPointWithinTolerance_data()
{
    QTest::addColumn<Vector3D>("start");
    QTest::addColumn<Vector3D>("end");
    QTest::addColumn<Vector3D>("point");
    QTest::addColumn<bool>("contained");
    const Vector3D origin(0, 0, 0);
    QTest::newRow("on the piece") << origin << Vector3D(10, 0, 0) << Vector3D(5, 0, 0) << true;
    // This point lies on the endless line through the piece, so distance to that line alone would
    // wrongly accept it.
    QTest::newRow("beyond its end")
        << origin << Vector3D(10, 0, 0) << Vector3D(10.1f, 0, 0) << false;
    // A piece without length has no direction to project on, so only the distance to its single
    // point can decide. The two rows enclose the tolerance between 0.004 and 0.006.
    QTest::newRow("zero length, 0.004 away") << origin << origin << Vector3D(0.004f, 0, 0) << true;
    QTest::newRow("zero length, 0.006 away") << origin << origin << Vector3D(0.006f, 0, 0) << false;
}

void TestGeometryLines::containsPointWithinTolerance()
{
    QFETCH(Vector3D, start);
    QFETCH(Vector3D, end);
    QFETCH(Vector3D, point);
    QFETCH(bool, contained);
    QCOMPARE(LineSegment(start, end).containsPoint(point), contained);
}

void TestGeometryLines::flagsAreBuiltAndSet()
{
    GeometryLineFlags flags;
    flags.build(3);
    QCOMPARE(flags.count(), 3);
    QCOMPARE(flags.at(2)->vertexIndex(), -1);
    flags.setExecuted(1, true);
    flags.setDrawn(1, true);
    flags.setVertexIndex(1, 42);
    QVERIFY(flags.at(1)->isExecuted() && flags.at(1)->isDrawn());
    // Clearing one flag must keep the other flag and the vertex index of the same record.
    flags.setDrawn(1, false);
    QVERIFY(flags.at(1)->isExecuted() && !flags.at(1)->isDrawn());
    QCOMPARE(flags.at(1)->vertexIndex(), 42);
    QVERIFY(!flags.at(0)->isExecuted());

    GeometryLineFlags none;
    none.build(0);
    QCOMPARE(none.count(), 0);
}

void TestGeometryLines::rotaryValuesAreKeptOncePerRun()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3D none(nan, nan, nan);
    const Vector3D quarter(90, 0, 0);
    const LineSegment piece(Vector3D(0, 0, 0), Vector3D(1, 0, 0));
    GeometryLines lines;
    // Not addressed (NaN) on three pieces, then a move that turns A to 90 in
    // two pieces, then one that stays there.
    for (int i = 0; i < 3; ++i)
        lines.append(piece, none, none);
    lines.append(piece, Vector3D(0, 0, 0), quarter);
    lines.append(piece, Vector3D(0, 0, 0), quarter);
    lines.append(piece, quarter, quarter);
    QCOMPARE(lines.count(), 6);
    // The runs cover pieces 0 to 2, 3 to 4, and 5. Since NaN never equals itself, comparing by
    // value would start a run at each of the first three pieces and give 5.
    QCOMPARE(lines.rotaryRunCount(), 3);
    QVERIFY(std::isnan(lines.startRotary(0)[0]) && std::isnan(lines.endRotary(2)[2]));
    QCOMPARE(lines.startRotary(3), Vector3D(0, 0, 0));
    QCOMPARE(lines.endRotary(4), quarter);
    QCOMPARE(lines.startRotary(5), quarter);
    QCOMPARE(lines.endRotary(5), quarter);

    GeometryLines other;
    other.swap(lines);
    QCOMPARE(other.endRotary(4), quarter);
    QCOMPARE(lines.rotaryRunCount(), 0);
    other.reset();
    QCOMPARE(other.rotaryRunCount(), 0);
    // Appending without rotary values reads back as zero, not as the 90 or NaN that the reused
    // memory held before the reset.
    other.append(piece);
    QCOMPARE(other.endRotary(0), Vector3D(0, 0, 0));
}

void TestGeometryLines::piecesReadBackAsAppended_data()
{
    QTest::addColumn<QVector<LineSegment>>("pieces");
    QTest::addColumn<int>("starts"); // kept beside the ends
    QTest::addColumn<int>("states");

    QTest::newRow("one piece") << pathOf({ 1, 0, 1 }) << 1 << 1;
    QTest::newRow("a chain of one state") << pathOf({ 300, 0, 1000 }) << 1 << 1;
    QTest::newRow("every piece its own state") << pathOf({ 300, 0, 1 }) << 1 << 300;
    // Jumps and new states on both sides of the 64-piece marks.
    QTest::newRow("jumps every 64th piece") << pathOf({ 300, 64, 63 }) << 5 << 5;
    QTest::newRow("jumps every 65th piece") << pathOf({ 300, 65, 65 }) << 5 << 5;
    QTest::newRow("every piece jumps") << pathOf({ 130, 1, 2 }) << 130 << 65;
    // The start of a piece after a chunk boundary is the end before it.
    QTest::newRow("over a chunk boundary")
        << pathOf({ 16777216 / 12 + 100, 100000, 1000 }) << 14 << 1399;

    // Bytes, not values, decide: a start of -0 after an end of +0 is kept,
    // a NaN start after the same NaN end is not, one of another payload is.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float otherNan = -std::numeric_limits<float>::quiet_NaN();
    GeometryLineState rapid;
    rapid.setDefaults();
    rapid.setMotion(GeometryLineState::Rapid);
    GeometryLineState rapidMinusZero = rapid;
    rapidMinusZero.setFeed(-0.0f);
    // Pieces 0, 2 and 3 keep their starts. The last piece returns to the first state yet counts as
    // a third one, because a state is compared with the one just before it and not looked up among
    // all.
    QTest::newRow("not yet known, signed zeros") << QVector<LineSegment> {
        LineSegment(Vector3D(nan, nan, nan), Vector3D(nan, nan, 5), rapid),
        LineSegment(Vector3D(nan, nan, 5), Vector3D(1, nan, 5), rapid),
        LineSegment(Vector3D(1, otherNan, 5), Vector3D(1, 2, 0.0f), rapidMinusZero),
        LineSegment(Vector3D(1, 2, -0.0f), Vector3D(1, 2, 3), rapid)
    } << 3 << 3;
}

void TestGeometryLines::piecesReadBackAsAppended()
{
    QFETCH(QVector<LineSegment>, pieces);
    QFETCH(int, starts);
    QFETCH(int, states);
    GeometryLines lines;
    for (const LineSegment &piece : qAsConst(pieces))
        lines.append(piece);
    QCOMPARE(lines.count(), pieces.size());
    QCOMPARE(lines.startCount(), starts);
    QCOMPARE(lines.stateCount(), states);

    // Any order reads the same: forwards, as a reader steps, backwards, then
    // by a stride that visits every piece once; at random and by a reader.
    const int n = pieces.size();
    const int stride = n > 7919 ? 7919 : 1;
    GeometryLines::Reader reader(lines);
    // The path over a chunk boundary skips the stride: the backward pass
    // already searches every piece.
    const int passes = n > 100000 ? 2 : 3;
    for (int k = 0; k < passes * n; ++k) {
        // For 300 pieces, k from 0 to 299 reads upwards, 300 reads piece 299 again, 599 reads
        // piece 0, and 600 begins the third pass at 0. At each turn the reader is asked to move to
        // the piece it is already on.
        const int i = k < n ? k : k < 2 * n ? 2 * n - 1 - k : int((qint64(k - 2 * n) * stride) % n);
        const LineSegment &expected = pieces.at(i);
        const LineSegment piece = lines.piece(i);
        reader.moveTo(i);
        // Each value is read in three ways, by number, through a whole piece and through the
        // stepping reader, and all must agree. QCOMPARE would not do, as NaN never equals itself.
        for (const Vector3D &start : { lines.start(i), piece.start(), reader.start() }) {
            if (!sameBytes(start, expected.start()))
                QFAIL(qPrintable(QStringLiteral("piece %1: start differs").arg(i)));
        }
        for (const Vector3D &end : { lines.end(i), piece.end(), reader.end() }) {
            if (!sameBytes(end, expected.end()))
                QFAIL(qPrintable(QStringLiteral("piece %1: end differs").arg(i)));
        }
        for (const GeometryLineState &state : { lines.state(i), piece.state(), reader.state() }) {
            if (!sameBytes(state, expected.state()))
                QFAIL(qPrintable(QStringLiteral("piece %1: state differs").arg(i)));
        }
    }

    // What a swap hands over reads the same.
    GeometryLines other;
    other.swap(lines);
    QCOMPARE(lines.count(), 0);
    // Reading the last piece relies on the starts and states having moved together with the ends.
    // Every row has at least one piece, so n - 1 is a valid number.
    QVERIFY(sameBytes(other.start(n - 1), pieces.last().start()));
    QVERIFY(sameBytes(other.state(n - 1), pieces.last().state()));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestGeometryLines)
#include "tst_geometrylines.moc"
