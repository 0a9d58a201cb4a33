/*
 * Checks the table model over a height map by changing the map and reading the model back, and by
 * typing into the model and reading the map. The two count rows from opposite ends, so the point
 * at 0, 0 of the map appears in the last row of the table. Each test starts from the small grid
 * built in init(), with one known height.
 */
#include "machine/heightmapdata.h"
#include "machine/heightmapsettings.h"
#include "machine/heightmaptablemodel.h"
#include "machine/selectedpoints.h"

#include "support/eventloop.h"
#include "util/doubletable.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

void settle() { support::runTurns(3); }

// Lets the event loop turn after both settings are written, so that the caller sees the grid after
// any queued reaction to them.
void setGrid(HeightMapData &map, int columns, int rows)
{
    map.probeSettings().gridX.setValue(columns);
    map.probeSettings().gridY.setValue(rows);
    settle();
}

} // namespace

class TestHeightMapTableModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void staysConsistentThroughEveryChange();
    void showsTheGridFromAbove();
    void typedHeights_data();
    void typedHeights();

private:
    // Declared before the model, which is given a raw pointer to it: members are destroyed in
    // reverse order, so the model goes first.
    std::unique_ptr<HeightMapData> m_map;
    std::unique_ptr<HeightMapTableModel> m_model;
    QTemporaryDir m_dir;
};

// Qt Test runs this before each test function and each data row, so a height typed in one row does
// not reach the next.
void TestHeightMapTableModel::init()
{
    m_map = std::make_unique<HeightMapData>();
    setGrid(*m_map, 3, 2);
    m_map->setValue(0, 0, 0.25);
    m_model = std::make_unique<HeightMapTableModel>();
    m_model->setHeightMap(m_map.get());
}

void TestHeightMapTableModel::staysConsistentThroughEveryChange()
{
    // Rechecks the model on its signals until the function returns, and reports a broken rule as a
    // test failure.
    QAbstractItemModelTester tester(
        m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QString path = m_dir.filePath("table.map");
    QVERIFY(m_map->saveToFile(path));
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);

    setGrid(*m_map, 4, 5);
    QCOMPARE(m_model->rowCount(), 5);
    QCOMPARE(m_model->columnCount(), 4);
    // The file was saved with the 3 by 2 grid, so loading it takes the table from 5 rows back to
    // 2.
    QCOMPARE(m_map->loadFromFile(path), std::nullopt);
    settle();
    QCOMPARE(m_model->rowCount(), 2);
    m_map->selection().set(1, 1, true);
    m_map->setSelectedSkipped(true);
    m_map->skippedPoints().applySelection(
        QItemSelection(m_model->index(0, 0), m_model->index(1, 1)), QItemSelection());
    m_map->clear();
    m_map->newMap();
    // Counted before the map is detached, so a reset from that step is not included.
    QCOMPARE(reset.count(), 4);
    m_model->setHeightMap(nullptr);
    QCOMPARE(m_model->rowCount(), 0);
}

void TestHeightMapTableModel::showsTheGridFromAbove()
{
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_model->columnCount(), 3);
    // With 2 rows, map row 0 is table row 2 - 1 - 0 = 1.
    QCOMPARE(m_model->data(m_model->index(1, 0)).toString(), QStringLiteral("0.250"));
    QCOMPARE(m_model->data(m_model->index(0, 0)).toString(), QStringLiteral("-"));
    // Row headers count from the top and are not flipped: table row 1 reads "2" though it holds
    // map row 0.
    QCOMPARE(m_model->headerData(1, Qt::Vertical).toString(), QStringLiteral("2"));
    QCOMPARE(m_model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("3"));
    QVERIFY(m_model->flags(m_model->index(1, 0)).testFlag(Qt::ItemIsEditable));

    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    m_map->selection().set(0, 0, true);
    m_map->setSelectedSkipped(true);

    // Selecting and skipping together may announce only one change.
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_model->isSkipped(m_model->index(1, 0)));
    QCOMPARE(m_model->data(m_model->index(1, 0)).toString(), QStringLiteral("\u00D7"));
    QVERIFY(!m_model->flags(m_model->index(1, 0)).testFlag(Qt::ItemIsEditable));
    QVERIFY(!m_model->isSkipped(m_model->index(0, 0)));
}

void TestHeightMapTableModel::typedHeights_data()
{
    QTest::addColumn<QVariant>("typed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("shown");
    QTest::newRow("number") << QVariant("1.5") << true << "1.500";
    QTest::newRow("dash empties") << QVariant(" - ") << true << "-";
    // Refused as a whole, not read as 1 or 15; the old height stays.
    QTest::newRow("decimal comma") << QVariant("1,5") << false << "0.250";
    QTest::newRow("text") << QVariant("abc") << false << "0.250";
    QTest::newRow("nothing") << QVariant("") << false << "0.250";
    QTest::newRow("infinite") << QVariant("inf") << false << "0.250";
}

void TestHeightMapTableModel::typedHeights()
{
    QFETCH(QVariant, typed);
    QFETCH(bool, taken);
    QFETCH(QString, shown);
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);

    QCOMPARE(m_model->setData(m_model->index(1, 0), typed), taken);

    QCOMPARE(m_model->data(m_model->index(1, 0)).toString(), shown);
    QCOMPARE(changed.count(), taken ? 1 : 0);
    // Reads the same point from the map: a dash must be stored as NaN, and a refused entry must
    // leave a number.
    QCOMPARE(std::isnan(m_map->grid().valueAt(0, 0)), shown == "-");
}

QTEST_MAIN(TestHeightMapTableModel)
#include "tst_heightmaptablemodel.moc"
