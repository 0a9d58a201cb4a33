/*
 * Checks a resizable grid of flags addressed by row and column: setting single points, emptying on
 * resize, merging another grid, and mirroring a table's selection. Signal spies check how a change
 * is announced as well as what it leaves behind.
 */
#include "machine/selectedpoints.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

class TestSelectedPoints : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pointsAreIndependentBits();
    void resizeEmptiesEvenAtTheSameSize();
    void merge_data();
    void merge();
    void tableSelectionIsMirroredAndDeselectionWins();
};

void TestSelectedPoints::pointsAreIndependentBits()
{
    SelectedPoints points;
    points.resize(3, 5);
    // The last cell of the 3 by 5 grid; the loop then reads all 15 cells, so a point stored at a
    // wrong offset would turn up elsewhere.
    points.set(2, 4, true);
    points.set(0, 0, true);
    points.set(0, 0, false);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 5; ++column)
            QCOMPARE(points.contains(row, column), row == 2 && column == 4);
    }
    SelectedPoints other;
    other.resize(3, 5);
    // Equal sizes are not enough for equality; the points count too.
    QVERIFY(points != other);
    other.set(2, 4, true);
    QVERIFY(points == other);
}

void TestSelectedPoints::resizeEmptiesEvenAtTheSameSize()
{
    SelectedPoints points;
    points.resize(2, 2);
    points.set(1, 1, true);
    QSignalSpy changed(&points, &SelectedPoints::changed);
    points.resize(2, 2);
    // The size is unchanged, yet the points were dropped, so listeners must be told.
    QCOMPARE(changed.count(), 1);
    QVERIFY(!points.contains(1, 1));
    QCOMPARE(points.rowCount(), 2);
    QCOMPARE(points.columnCount(), 2);
}

void TestSelectedPoints::merge_data()
{
    QTest::addColumn<int>("otherColumns");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("expected00");
    QTest::addColumn<bool>("expected01");
    QTest::addColumn<int>("signals");
    // This set holds (0,0) and (0,1); the other holds (0,1).
    QTest::newRow("add") << 3 << true << true << true << 1;
    QTest::newRow("remove") << 3 << false << true << false << 1;
    // Two columns against three: the merge is refused as a whole, without a signal, though (0,1)
    // exists in both grids.
    QTest::newRow("other size") << 2 << false << true << true << 0;
}

void TestSelectedPoints::merge()
{
    QFETCH(int, otherColumns);
    QFETCH(bool, on);
    SelectedPoints points;
    points.resize(2, 3);
    points.set(0, 0, true);
    points.set(0, 1, true);
    SelectedPoints other;
    other.resize(2, otherColumns);
    other.set(0, 1, true);
    QSignalSpy changed(&points, &SelectedPoints::changed);

    points.merge(other, on);

    QTEST(points.contains(0, 0), "expected00");
    QTEST(points.contains(0, 1), "expected01");
    QTEST(int(changed.count()), "signals");
}

void TestSelectedPoints::tableSelectionIsMirroredAndDeselectionWins()
{
    QStandardItemModel table(4, 3);
    SelectedPoints points;
    points.resize(4, 3);
    // Table rows run opposite to point rows: in a table of 4 rows, row 0 is point row 3 and row 1
    // is point row 2. QPoint takes the column first, so these two cells become column 2, rows 2 to
    // 3.
    const QItemSelection column2(table.index(0, 2), table.index(1, 2));
    QCOMPARE(points.rangesFromSelection(column2),
        SelectedPoints::TRanges { QRect(QPoint(2, 2), QPoint(2, 3)) });

    QSignalSpy items(&points, &SelectedPoints::itemsChanged);
    QSignalSpy changed(&points, &SelectedPoints::changed);
    const QItemSelection block(table.index(0, 1), table.index(1, 2));
    // The block selects columns 1 and 2 of point rows 2 and 3, and the second argument takes
    // column 2 away again, which leaves (2,1) and (3,1).
    points.applySelection(block, column2);

    QVERIFY(points.contains(3, 1));
    QVERIFY(points.contains(2, 1));
    QVERIFY(!points.contains(3, 2));
    QVERIFY(!points.contains(1, 1));
    // The whole call gives one itemsChanged and no changed.
    QCOMPARE(items.count(), 1);
    QCOMPARE(changed.count(), 0);
}

QTEST_MAIN(TestSelectedPoints)
#include "tst_selectedpoints.moc"
