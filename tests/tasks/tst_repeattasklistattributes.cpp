/*
 * Checks the order in which a 3 by 2 grid of cells is visited and where the cells lie. The data
 * function gives one row per strategy, and the test sets the same grid for each row, so the
 * strategy alone decides the order.
 */
#include "tasks/repeattasklistattributes.h"

#include <QtTest>

#include <algorithm>

class TestRepeatTaskListAttributes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void strategyLaysOutTheGrid_data();
    void strategyLaysOutTheGrid();
};

void TestRepeatTaskListAttributes::strategyLaysOutTheGrid_data()
{
    QTest::addColumn<int>("strategy");
    QTest::addColumn<QList<int>>("order");
    // Cells are numbered along the rows: 0 1 2, then 3 4 5. Row 1 is odd, so it is walked as 5, 4,
    // 3.
    QTest::newRow("row by row, odd rows reversed") << 1 << QList<int> { 0, 1, 2, 5, 4, 3 };
    QTest::newRow("column by column, odd columns reversed") << 2 << QList<int> { 0, 3, 4, 1, 2, 5 };
    // Random: only that every cell comes once.
    QTest::newRow("random") << 0 << QList<int> { 0, 1, 2, 3, 4, 5 };
}

void TestRepeatTaskListAttributes::strategyLaysOutTheGrid()
{
    QFETCH(int, strategy);
    QFETCH(QList<int>, order);
    RepeatTaskListAttributes grid;
    grid.setGridSizeX(3);
    grid.setGridSizeY(2);
    grid.setCellSizeX(10);
    grid.setCellSizeY(20);
    grid.setGridOriginXMpos(-5);
    grid.setGridOriginYMpos(1);
    grid.setStrategy(strategy);
    QList<int> result = grid.gridOrder();
    if (strategy == RepeatTaskListAttributes::Random)
        std::sort(result.begin(), result.end());
    QCOMPARE(result, order);
    QCOMPARE(grid.gridPositions().size(), 6);
    // Cell 4 is column 1, row 1: x = -5 + 1 * 10 = 5, y = 1 + 1 * 20 = 21.
    QCOMPARE(grid.gridPositions().at(4), QPointF(5, 21));
}

QTEST_GUILESS_MAIN(TestRepeatTaskListAttributes)
#include "tst_repeattasklistattributes.moc"
