#include "gcode/geometrylines.h"

#include "support/messagelog.h"
#include "support/vectorstring.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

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
};

void TestGeometryLines::sequentialStorageGrowsByTheLargerOfShortfallAndStep()
{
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
    items.clear();
    QCOMPARE(items.count(), 0);
    QCOMPARE(items.capacity(), 17);
    QCOMPARE(sequential_storage<int>::defaultGrowStep, 4194304);
}

void TestGeometryLines::sequentialStorageDoublesOnceItOutgrowsItsStep()
{
    // A small step must not make filling the array quadratic.
    sequential_storage<int> items(4);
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
    items.append(items[1]);
    items.insert(0, items[1]);
    QCOMPARE(
        QVector<int>(items.begin(), items.end()), QVector<int>({ 3, 0, 3, 3, 3, 0, 3, 3, 3, 3 }));
    items.release();
    QCOMPARE(items.count(), 0);
    QCOMPARE(items.capacity(), 0);
    QCOMPARE(items.growStep(), 4);
}

void TestGeometryLines::chunkStorageNeverMovesRecords()
{
    GeometryLines lines;
    lines.setGrowSizes(0);
    const int perChunk = lines.chunkCapacity();
    QCOMPARE(perChunk, int(16777216 / sizeof(LineSegment)));
    LineSegment *first = lines.append(LineSegment(Vector3D(1, 2, 3), Vector3D(4, 5, 6)));
    for (int i = 1; i < perChunk + 10; ++i)
        lines.append(LineSegment(Vector3D(float(i), 0, 0), Vector3D(0, 0, 0)));
    QCOMPARE(lines.chunkCount(), 2);
    QCOMPARE(lines.count(), perChunk + 10);
    QCOMPARE(lines.at(0), first);
    QCOMPARE(first->start(), Vector3D(1, 2, 3));
    QCOMPARE(lines.at(perChunk + 9)->start()[0], float(perChunk + 9));
    // Every record is found from its number, on both sides of the boundary.
    for (int i = 1; i < lines.count(); ++i)
        QCOMPARE(lines.at(i)->start()[0], float(i));
}

void TestGeometryLines::chunkStorageHandsOutRuns()
{
    chunk_storage<int> store(4);
    store.reserve(6);
    int *first = store.take(4);
    QCOMPARE(store.take(2), first + 4);
    int *run = store.take(3); // no room left: a chunk of the usual capacity
    QCOMPARE(store.take(), run + 3);
    store.take(5); // larger than a chunk: a chunk of its own
    QCOMPARE(store.chunkCount(), 3);
    QCOMPARE(store.allocated(), qint64(15));
    QCOMPARE(store.memUsage(), qint64(48 + 3 * 40 + 4 * (6 + 4 + 5)));
    store.release();
    QCOMPARE(store.memUsage(), qint64(48));
}

void TestGeometryLines::growSizesSnapToTheNearestStep_data()
{
    QTest::addColumn<int>("programLines");
    QTest::addColumn<int>("chunkCapacity");
    QTest::newRow("small program keeps the defaults") << 5 << int(16777216 / sizeof(LineSegment));
    QTest::newRow("12 million lines") << 12000000 << int(67108864 / sizeof(LineSegment));
    QTest::newRow("18 million lines") << 18874368 << int(67108864 / sizeof(LineSegment));
    QTest::newRow("30 million lines") << 30000000 << int(67108864 / sizeof(LineSegment));
    QTest::newRow("largest int") << 2147483647 << int(67108864 / sizeof(LineSegment));
}

void TestGeometryLines::growSizesSnapToTheNearestStep()
{
    QFETCH(int, programLines);
    QFETCH(int, chunkCapacity);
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
    QCOMPARE(lines.memUsage(), qint64(176));
    lines.append(LineSegment(Vector3D(0, 0, 0), Vector3D(1, 0, 0)));
    QCOMPARE(lines.memUsage(),
        8 * 64 + qint64(16777216 / sizeof(LineSegment)) * 36 + 40 + 176 + 4096 * 28);
}

void TestGeometryLines::clearAnnouncesAndFreesEverything()
{
    GeometryLines lines;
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
    LineSegment *first = lines.append(LineSegment(Vector3D(0, 0, 0), Vector3D(1, 0, 0)));
    lines.append(LineSegment(Vector3D(0, 0, 0), Vector3D(1, 0, 0)));
    lines.reset();
    QCOMPARE(lines.count(), 0);
    QCOMPARE(lines.append(LineSegment(Vector3D(0, 0, 0), Vector3D(3, 0, 0))), first);
    QCOMPARE(lines.chunkCount(), 1);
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
    QCOMPARE(state.flags(), quint16(0x0002 | 0x0080 | 0x0300 | 0x0800 | 0x3000 | 0x8000));
    QVERIFY(state.isArc());
    QVERIFY(!state.isArcCw());
    QCOMPARE(state.offsetNumber(), quint16(7));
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
    QTest::newRow("beyond its end")
        << origin << Vector3D(10, 0, 0) << Vector3D(10.1f, 0, 0) << false;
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
    other.append(piece);
    QCOMPARE(other.endRotary(0), Vector3D(0, 0, 0));
}

QTEST_GUILESS_MAIN(TestGeometryLines)
#include "tst_geometrylines.moc"
