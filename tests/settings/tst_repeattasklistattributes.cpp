/*
 * Pins down how a repeated task list counts its passes and places each one on a grid. Mode, count
 * and iteration decide whether another pass follows; for the position, the iteration selects an
 * entry of the grid order, and that entry selects a cell offset. Offsets and order are laid out by
 * setStrategy() or rebuildGrid(), not by the setters for size and origin, so the tests set the
 * strategy last. Listeners get one gathered changed signal from the event loop, while the single
 * attributes report at once.
 */
#include "settings/records/repeattasklistattributes.h"
#include "support/messagelog.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using Repeat = RepeatTaskListAttributes;

// The tests share no state: each builds its own object, so they can run alone or in another order.
class TestRepeatTaskListAttributes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nextPass_data();
    void nextPass();
    void cellsLieRowByRowFromTheOrigin();
    void strategyLaysOutTheGrid_data();
    void strategyLaysOutTheGrid();
    void onlyTheStrategyRebuilds();
    void gridWithoutCellsHasNoOrder_data();
    void gridWithoutCellsHasNoOrder();
    void hugeGridIsNotLaidOut();
    void orderText_data();
    void orderText();
    void passBeyondTheGridGivesTheFallback();
    void burstOfChangesIsAnnouncedOnce();
    void counterSignalsOnlyAChange();
    void assignTakesEverything();
};

void TestRepeatTaskListAttributes::nextPass_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pass");
    QTest::addColumn<bool>("next");
    QTest::newRow("off, first pass") << 0 << 3 << 0 << false;
    // Mode 0 wins over a count of 0, which would otherwise mean repeating without end.
    QTest::newRow("off, endless") << 0 << 0 << 0 << false;
    QTest::newRow("cyclic 3, pass 0") << 1 << 3 << 0 << true;
    QTest::newRow("cyclic 3, pass 1") << 1 << 3 << 1 << true;
    QTest::newRow("cyclic 3, pass 2") << 1 << 3 << 2 << true;
    // Another pass follows as long as the pass number is below the count: 2 of 3 still has one, 3
    // of 3 has none.
    QTest::newRow("cyclic 3, pass 3") << 1 << 3 << 3 << false;
    QTest::newRow("cyclic endless") << 1 << 0 << 100000 << true;
    QTest::newRow("grid 4, pass 4") << 2 << 4 << 4 << false;
}

void TestRepeatTaskListAttributes::nextPass()
{
    QFETCH(int, mode);
    QFETCH(int, count);
    QFETCH(int, pass);
    QFETCH(bool, next);
    Repeat repeat;
    repeat.setRepeatTaskListMode(mode);
    repeat.setRepeatCount(count);
    repeat.setIteration(pass);
    QCOMPARE(repeat.hasNextIteration(), next);
    // Depends on the count alone, so it is also true while repeating is switched off.
    QCOMPARE(repeat.isEndless(), count == 0);
    QCOMPARE(repeat.isGridMode(), mode == 2);
}

void TestRepeatTaskListAttributes::cellsLieRowByRowFromTheOrigin()
{
    Repeat repeat;
    // Nothing is laid out before the first rebuild.
    QVERIFY(repeat.cellOffsets().isEmpty());
    QVERIFY(repeat.gridOrder().isEmpty());
    repeat.rebuildGrid();
    // The default grid is a single cell at the origin.
    QCOMPARE(repeat.cellOffsets(), QVector<QPointF> { QPointF(0, 0) });
    QCOMPARE(repeat.gridOrder(), QList<int> { 0 });

    repeat.setGridSizeX(2);
    repeat.setGridSizeY(2);
    repeat.setCellSizeX(10);
    repeat.setCellSizeY(20);
    repeat.setGridOriginXMpos(5);
    repeat.setGridOriginYMpos(7);
    repeat.setStrategy(Repeat::HorizontalSerpentine);
    // Each offset is the origin plus column times width and row times height: cell 3 in column 1,
    // row 1 gives 5 + 10 = 15 and 7 + 20 = 27.
    QCOMPARE(repeat.cellOffsets(),
        (QVector<QPointF> { QPointF(5, 7), QPointF(15, 7), QPointF(5, 27), QPointF(15, 27) }));
    repeat.setIteration(2);
    // Pass 2 of the serpentine is cell 3.
    QCOMPARE(repeat.currentCellOffset(), QPointF(15, 27));
}

void TestRepeatTaskListAttributes::strategyLaysOutTheGrid_data()
{
    QTest::addColumn<int>("strategy");
    QTest::addColumn<QList<int>>("order");
    // Cells are numbered by row, so with three columns the second row is 3, 4, 5. The path runs
    // along the first row and returns through the second.
    QTest::newRow("horizontal serpentine") << 1 << QList<int> { 0, 1, 2, 5, 4, 3 };
    // Down the first column (0, 3), up the second (4, 1), down the third (2, 5).
    QTest::newRow("vertical serpentine") << 2 << QList<int> { 0, 3, 4, 1, 2, 5 };
    // Random: only that every cell comes once.
    QTest::newRow("random") << 0 << QList<int> { 0, 1, 2, 3, 4, 5 };
}

void TestRepeatTaskListAttributes::strategyLaysOutTheGrid()
{
    QFETCH(int, strategy);
    QFETCH(QList<int>, order);
    Repeat grid;
    grid.setGridSizeX(3);
    grid.setGridSizeY(2);
    grid.setCellSizeX(10);
    grid.setCellSizeY(20);
    grid.setGridOriginXMpos(-5);
    grid.setGridOriginYMpos(1);
    grid.setStrategy(strategy);
    QList<int> result = grid.gridOrder();
    // Sorting removes the chance from the result, while a missing or doubled cell still shows.
    if (strategy == Repeat::Random)
        std::sort(result.begin(), result.end());
    QCOMPARE(result, order);
    QCOMPARE(grid.cellOffsets().size(), 6);
    // Cell 4 is column 1, row 1: -5 + 10 = 5 and 1 + 20 = 21. The strategy affects the order only,
    // never the offsets.
    QCOMPARE(grid.cellOffsets().at(4), QPointF(5, 21));
}

void TestRepeatTaskListAttributes::onlyTheStrategyRebuilds()
{
    Repeat repeat;
    repeat.setStrategy(Repeat::HorizontalSerpentine);
    repeat.setGridSizeX(4);
    repeat.setCellSizeX(5);
    repeat.setGridOriginXMpos(1);
    // Still the single cell laid out by the first setStrategy(), despite the new size and origin.
    QCOMPARE(repeat.cellOffsets(), QVector<QPointF> { QPointF(0, 0) });
    QCOMPARE(repeat.gridOrder(), QList<int> { 0 });
    // The same strategy again still rebuilds.
    repeat.setStrategy(Repeat::HorizontalSerpentine);
    QCOMPARE(repeat.cellOffsets(),
        (QVector<QPointF> { QPointF(1, 0), QPointF(6, 0), QPointF(11, 0), QPointF(16, 0) }));
    QCOMPARE(repeat.gridOrder(), (QList<int> { 0, 1, 2, 3 }));

    // An unknown strategy keeps the order but lays out the cells.
    repeat.setGridSizeX(2);
    repeat.setStrategy(7);
    // Two cells now face an order of four entries, so an entry may point past the cells;
    // cellOffset() has to cope with that.
    QCOMPARE(repeat.cellOffsets().size(), 2);
    QCOMPARE(repeat.gridOrder(), (QList<int> { 0, 1, 2, 3 }));
}

void TestRepeatTaskListAttributes::gridWithoutCellsHasNoOrder_data()
{
    QTest::addColumn<int>("strategy");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    for (const int strategy : { 0, 1, 2 }) {
        QTest::addRow("strategy %d, X 0", strategy) << strategy << 0 << 3;
        QTest::addRow("strategy %d, Y 0", strategy) << strategy << 3 << 0;
        // The product of -2 and -3 is a positive 6, so a check of the cell count alone would let
        // this grid through.
        QTest::addRow("strategy %d, both negative", strategy) << strategy << -2 << -3;
    }
}

void TestRepeatTaskListAttributes::gridWithoutCellsHasNoOrder()
{
    QFETCH(int, strategy);
    QFETCH(int, columns);
    QFETCH(int, rows);
    Repeat repeat;
    // Lays out one cell first, so the test shows that the old layout is cleared and not merely
    // that nothing was ever built.
    repeat.rebuildGrid();
    repeat.setGridSizeX(columns);
    repeat.setGridSizeY(rows);
    repeat.setStrategy(strategy);
    QVERIFY(repeat.cellOffsets().isEmpty());
    QVERIFY(repeat.gridOrder().isEmpty());
    QCOMPARE(repeat.gcodeProgramCloneGridOrder(), QString());
}

void TestRepeatTaskListAttributes::hugeGridIsNotLaidOut()
{
    support::MessageLog log;
    Repeat repeat;
    repeat.rebuildGrid();
    // 100000 times 100000 is 10^10, beyond the range of a 32-bit int, so the limit has to be
    // checked without overflowing.
    repeat.setGridSizeX(100000);
    repeat.setGridSizeY(100000);
    repeat.setStrategy(Repeat::Random);
    QVERIFY(repeat.cellOffsets().isEmpty());
    QVERIFY(repeat.gridOrder().isEmpty());
    // The refusal is logged once, and the cell laid out before is gone.
    QCOMPARE(log.warnings().size(), 1);
}

void TestRepeatTaskListAttributes::orderText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("empty part reads 0") << "5,2,,1" << QList<int> { 5, 2, 0, 1 };
    // Splitting an empty text gives one empty part, which reads as 0, hence one entry and not
    // none.
    QTest::newRow("empty text") << "" << QList<int> { 0 };
    QTest::newRow("no number") << "3,x" << QList<int> { 3, 0 };
}

void TestRepeatTaskListAttributes::orderText()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, order);
    Repeat repeat;
    repeat.setGcodeProgramCloneGridOrder(text);
    QCOMPARE(repeat.gridOrder(), order);
    // A second text replaces the order instead of extending it, and comes back in the same form.
    repeat.setGcodeProgramCloneGridOrder(QStringLiteral("3,1"));
    QCOMPARE(repeat.gcodeProgramCloneGridOrder(), QStringLiteral("3,1"));
}

void TestRepeatTaskListAttributes::passBeyondTheGridGivesTheFallback()
{
    Repeat repeat;
    repeat.setGridSizeX(2);
    repeat.setStrategy(Repeat::HorizontalSerpentine);
    const QPointF fallback(9, 9);
    // Pass 1 is cell 1, one default cell width of 100 to the right of the origin.
    QCOMPARE(repeat.cellOffset(1, fallback), QPointF(100, 0));
    QCOMPARE(repeat.cellOffset(2, fallback), fallback);
    QCOMPARE(repeat.cellOffset(-1, fallback), fallback);
    repeat.setIteration(2);
    // Without a fallback from the caller, a pass beyond the order gives (-1, -1).
    QCOMPARE(repeat.currentCellOffset(), QPointF(-1, -1));

    // An order entry beyond the cells, as a file may hold.
    repeat.setGcodeProgramCloneGridOrder(QStringLiteral("1,5,-1"));
    // Pass 0 reads entry 1 and gets cell 1; pass 1 reads entry 5, but there are only two cells.
    QCOMPARE(repeat.cellOffset(0, fallback), QPointF(100, 0));
    QCOMPARE(repeat.cellOffset(1, fallback), fallback);
    // The iteration is still 2 and now finds the entry -1, which must not be used as an index.
    QCOMPARE(repeat.currentCellOffset(), QPointF(-1, -1));
}

void TestRepeatTaskListAttributes::burstOfChangesIsAnnouncedOnce()
{
    Repeat repeat;
    QSignalSpy changed(&repeat, &Repeat::changed);
    repeat.setRepeatTaskListMode(Repeat::Grid);
    repeat.setRepeatCount(4);
    repeat.setPauseAfterIteration(true);
    repeat.setGridSizeX(2);
    repeat.setGridSizeY(2);
    repeat.setCellSizeX(50);
    repeat.setCellSizeY(60);
    repeat.setGridOriginXMpos(10);
    repeat.setGridOriginYMpos(20);
    repeat.setStrategy(Repeat::VerticalSerpentine);
    // Nothing is announced inside the setters; the signal waits until the event loop runs.
    QCOMPARE(changed.count(), 0);
    QTRY_COMPARE(changed.count(), 1);
    // A further round of events would deliver a second signal if one were pending.
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 1);

    // Equal values, doubles within 1e-7 too, are no change.
    repeat.setCellSizeX(50.00000001);
    repeat.setRepeatCount(4);
    // Without this round the count would still be 1 merely because a new signal had not been
    // delivered yet.
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 1);
}

void TestRepeatTaskListAttributes::counterSignalsOnlyAChange()
{
    Repeat repeat;
    // The counter is the last of the 13 attributes and is reached by its index, which has to
    // follow if the order of the attributes changes.
    QSignalSpy counter(repeat.storage().children().at(12)->events(), &AttrEvents::changed);
    repeat.resetIteration();
    repeat.setIteration(0);
    QCOMPARE(counter.count(), 0);
    repeat.incrementIteration();
    repeat.incrementIteration();
    QCOMPARE(repeat.iteration(), 2);
    // Each step is reported at once, without the event loop and without being gathered.
    QCOMPARE(counter.count(), 2);
    repeat.resetIteration();
    QCOMPARE(repeat.iteration(), 0);
    QCOMPARE(counter.count(), 3);
}

void TestRepeatTaskListAttributes::assignTakesEverything()
{
    Repeat source;
    source.setRepeatTaskListMode(Repeat::Grid);
    source.setGridSizeX(3);
    source.setStrategy(Repeat::HorizontalSerpentine);
    source.setIteration(2);
    Repeat copy;
    // A new attribute has to be counted here, a reminder to check that assign() carries it too.
    QCOMPARE(copy.storage().children().size(), 13);
    copy.assign(source);
    QVERIFY(copy.storage().equals(source.storage()));
    // Cells and order are there without a call of setStrategy() on the copy: three columns in one
    // row.
    QCOMPARE(copy.cellOffsets().size(), 3);
    QCOMPARE(copy.gridOrder(), (QList<int> { 0, 1, 2 }));
    QCOMPARE(copy.iteration(), 2);
}

// The QCoreApplication set up here provides the event loop that the gathered signal needs.
QTEST_GUILESS_MAIN(TestRepeatTaskListAttributes)
#include "tst_repeattasklistattributes.moc"
