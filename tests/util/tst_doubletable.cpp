/*
 * Checks a table of doubles in which NaN marks a cell without a value. The tests build tables from
 * row-by-row cell lists and then look at dimensions, set cells, index checks and equality. Cells
 * are addressed by one linear index, row * columns + column, which explains the results for
 * columns outside a row. Resizing drops every value, and equality is stricter than comparing
 * numbers.
 */
#include "util/doubletable.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Writing this to a cell leaves it unset for isSet().
const double noValue = std::numeric_limits<double>::quiet_NaN();

// Cells given row by row; NaN leaves a cell without value.
DoubleTable makeTable(int rows, int columns, const QVector<double> &cells = {})
{
    DoubleTable table;
    table.resize(rows, columns);
    // With 4 columns, entry 5 lands in row 1, column 1. A shorter list leaves the remaining cells
    // NaN, and an empty one skips the loop, so zero columns never divide. The list must not be
    // longer than rows * columns, because the accessors do not check the position.
    for (int i = 0; i < cells.size(); ++i)
        table.setValue(i / columns, i % columns, cells[i]);
    return table;
}

int setCellCount(const DoubleTable &table)
{
    // Counts cell by cell through isSet(), which gives the tests a second opinion on hasValues().
    int count = 0;
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = 0; column < table.columnCount(); ++column)
            count += table.isSet(row, column) ? 1 : 0;
    }
    return count;
}

} // namespace

class TestDoubleTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newTableIsEmpty();
    void resizeFillsWithNan();
    void cellsAreStoredRowByRow();

    void isValidIndex_data();
    void isValidIndex();

    void resizeDiscardsValues();
    void resizeToNothingIsEmpty_data();
    void resizeToNothingIsEmpty();

    void equality_data();
    void equality();

    void copyKeepsCells();
    void assignmentReplacesEverything();
};

void TestDoubleTable::newTableIsEmpty()
{
    const DoubleTable table;
    QCOMPARE(table.rowCount(), 0);
    QCOMPARE(table.columnCount(), 0);
    QVERIFY(table.hasSize(0, 0));
    QVERIFY(!table.hasValues());
    QVERIFY(!table.isValidIndex(0, 0));
}

void TestDoubleTable::resizeFillsWithNan()
{
    DoubleTable table;
    table.resize(3, 4);
    QCOMPARE(table.rowCount(), 3);
    QCOMPARE(table.columnCount(), 4);
    QVERIFY(table.hasSize(3, 4));
    // Both shapes have 12 cells, so the dimensions themselves must be compared, in order.
    QVERIFY(!table.hasSize(4, 3));
    QCOMPARE(setCellCount(table), 0);
    QVERIFY(!table.hasValues());

    table.setValue(1, 2, 5.0);
    QVERIFY(table.hasValues());
    QCOMPARE(setCellCount(table), 1);
    QVERIFY(table.isSet(1, 2));
    QCOMPARE(table.valueAt(1, 2), 5.0);
    QCOMPARE(table.value(1, 2), 5.0);

    // Only the last cell set: the scan must reach the end.
    table.resize(3, 4);
    // Written through the reference, past setValue(), so hasValues() has to look at the cells
    // themselves. The resize before it cleared the 5.0, which would otherwise answer for this
    // cell.
    table.ref(2, 3) = -1.5;
    QVERIFY(table.hasValues());
    QCOMPARE(table.valueAt(2, 3), -1.5);
}

void TestDoubleTable::cellsAreStoredRowByRow()
{
    // The accessors do not check columns: (0, 4) of a 3 x 4 table is (1, 0).
    DoubleTable table = makeTable(3, 4);
    table.setValue(1, 0, 9.0);
    QCOMPARE(table.valueAt(0, 4), 9.0);
    // Linear index 0 * 4 + 7 is 7, the same as 1 * 4 + 3.
    table.setValue(0, 7, 2.0);
    QCOMPARE(table.valueAt(1, 3), 2.0);
}

void TestDoubleTable::isValidIndex_data()
{
    // An index is valid when row * 4 + column lies in 0 to 11. So (2, 4) gives 12 and fails, (1,
    // -1) gives 3, the last cell of row 0, and passes, and (-1, 0) gives -4 and fails.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("valid");

    // All on a 3 x 4 table.
    QTest::newRow("first cell") << 0 << 0 << true;
    QTest::newRow("last cell") << 2 << 3 << true;
    QTest::newRow("row past the end") << 3 << 0 << false;
    QTest::newRow("column past a row is the next row") << 0 << 4 << true;
    QTest::newRow("column past the last row") << 2 << 4 << false;
    QTest::newRow("linear index one past the end") << 0 << 12 << false;
    QTest::newRow("negative column wraps to previous row") << 1 << -1 << true;
    QTest::newRow("negative column on first row") << 0 << -1 << false;
    QTest::newRow("negative row") << -1 << 0 << false;
}

void TestDoubleTable::isValidIndex()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, valid);

    QCOMPARE(makeTable(3, 4).isValidIndex(row, column), valid);
}

void TestDoubleTable::resizeDiscardsValues()
{
    DoubleTable table = makeTable(3, 4, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
    QCOMPARE(setCellCount(table), 12);

    // The size is unchanged on purpose: a shortcut that returned early for equal dimensions would
    // keep the old values.
    table.resize(3, 4);
    QVERIFY(table.hasSize(3, 4));
    QCOMPARE(setCellCount(table), 0);
    QVERIFY(!table.hasValues());

    // Growing keeps nothing either.
    table.setValue(0, 0, 1.0);
    table.resize(4, 4);
    QCOMPARE(setCellCount(table), 0);
}

void TestDoubleTable::resizeToNothingIsEmpty_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");

    QTest::newRow("no rows") << 0 << 5;
    QTest::newRow("no columns") << 5 << 0;
    QTest::newRow("negative rows") << -1 << 5;
}

void TestDoubleTable::resizeToNothingIsEmpty()
{
    QFETCH(int, rows);
    QFETCH(int, columns);

    // Starts with a value in place so that anything left over would show in hasValues().
    DoubleTable table = makeTable(3, 4, { 1.0 });
    table.resize(rows, columns);
    // The dimensions are kept as given, even -1, although the table then has no cells.
    QCOMPARE(table.rowCount(), rows);
    QCOMPARE(table.columnCount(), columns);
    QVERIFY(!table.hasValues());
    QVERIFY(!table.isValidIndex(0, 0));
    // Same dimensions, also without cells.
    QVERIFY(table == makeTable(rows, columns));
}

void TestDoubleTable::equality_data()
{
    QTest::addColumn<int>("rowsA");
    QTest::addColumn<int>("columnsA");
    QTest::addColumn<QVector<double>>("cellsA");
    QTest::addColumn<int>("rowsB");
    QTest::addColumn<int>("columnsB");
    QTest::addColumn<QVector<double>>("cellsB");
    QTest::addColumn<bool>("equal");

    const QVector<double> none;
    QTest::newRow("new tables") << 0 << 0 << none << 0 << 0 << none << true;
    // NaN cells count as equal here, although NaN == NaN is false in C++.
    QTest::newRow("all cells NaN") << 2 << 3 << none << 2 << 3 << none << true;
    QTest::newRow("same values") << 2 << 2 << QVector<double> { 1, noValue, 3, 4 } << 2 << 2
                                 << QVector<double> { 1, noValue, 3, 4 } << true;
    QTest::newRow("one value differs") << 2 << 2 << QVector<double> { 1, 2, 3, 4 } << 2 << 2
                                       << QVector<double> { 1, 2, 3, 5 } << false;
    // Doubles just above 1.0 lie about 2.2e-16 apart, so the two values are distinct, and equality
    // allows no tolerance.
    QTest::newRow("difference below fuzzy tolerance")
        << 1 << 1 << QVector<double> { 1.0 } << 1 << 1 << QVector<double> { 1.0 + 1e-12 } << false;
    // The two zeros are equal as numbers and differ in the sign bit. Together with the equal NaN
    // cells, this row asks for a comparison of bit patterns.
    QTest::newRow("zero and negative zero")
        << 1 << 2 << QVector<double> { 0.0, 1 } << 1 << 2 << QVector<double> { -0.0, 1 } << false;
    QTest::newRow("value and NaN") << 1 << 2 << QVector<double> { noValue, 1 } << 1 << 2
                                   << QVector<double> { noValue, noValue } << false;
    QTest::newRow("same cell count, transposed") << 2 << 3 << none << 3 << 2 << none << false;
    // Neither table has cells, so only the dimensions can tell them apart.
    QTest::newRow("empty, different dimensions") << 0 << 5 << none << 0 << 0 << none << false;
}

void TestDoubleTable::equality()
{
    QFETCH(int, rowsA);
    QFETCH(int, columnsA);
    QFETCH(QVector<double>, cellsA);
    QFETCH(int, rowsB);
    QFETCH(int, columnsB);
    QFETCH(QVector<double>, cellsB);
    QFETCH(bool, equal);

    const DoubleTable a = makeTable(rowsA, columnsA, cellsA);
    const DoubleTable b = makeTable(rowsB, columnsB, cellsB);
    // Checked both ways and with != so that the operators cannot disagree.
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);
}

void TestDoubleTable::copyKeepsCells()
{
    const DoubleTable original = makeTable(2, 3, { 1, noValue, -0.0, 4, 5, 6 });
    DoubleTable copy(original);
    QVERIFY(copy.hasSize(2, 3));
    QVERIFY(copy == original);
    QVERIFY(!copy.isSet(0, 1));
    // The sign bit is read directly because 0.0 == -0.0 would hide a lost sign.
    QVERIFY(std::signbit(copy.valueAt(0, 2)));

    // The copy has cells of its own.
    copy.setValue(1, 2, 60.0);
    QCOMPARE(original.valueAt(1, 2), 6.0);
    QVERIFY(copy != original);
}

void TestDoubleTable::assignmentReplacesEverything()
{
    const DoubleTable small = makeTable(1, 2, { 7, 8 });
    DoubleTable table = makeTable(3, 4, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });

    table = small;
    QVERIFY(table.hasSize(1, 2));
    QVERIFY(table == small);
    QCOMPARE(table.valueAt(0, 1), 8.0);
    // Linear index 2 is one past the two new cells, but was valid in the twelve-cell table that
    // was replaced.
    QVERIFY(!table.isValidIndex(0, 2));

    table = DoubleTable();
    QVERIFY(table.hasSize(0, 0));
    QVERIFY(!table.hasValues());
    QVERIFY(!table.isValidIndex(0, 0));

    DoubleTable self = small;
    DoubleTable &alias = self;
    // An assignment that dropped its own cells before copying would lose them here.
    self = alias;
    QVERIFY(self == small);
}

QTEST_GUILESS_MAIN(TestDoubleTable)
#include "tst_doubletable.moc"
