/*
 * Checks goesToMachinePosition on lists of lines, one list to a row, against whether a G53 stands
 * in them by the controller's reading.
 */
#include "controller/machineposition.h"

#include <QtTest>

// Which safe-position lines go to a machine position: the ones the controller
// reads as G53, however the word is written.
class TestMachinePosition : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesReadAsG53_data();
    void linesReadAsG53();
};

void TestMachinePosition::linesReadAsG53_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("machinePosition");
    // The G53 is in the second line, so looking at the first alone would miss it.
    QTest::newRow("G53") << QStringList { "G21G90", "G53G0Z0" } << true;
    QTest::newRow("lower case, leading zero") << QStringList { "g053 g0 z0" } << true;
    QTest::newRow("blank inside the word") << QStringList { "G 53 G0 Z0" } << true;
    QTest::newRow("blanks between the digits") << QStringList { "G5 3G0Z0" } << true;
    QTest::newRow("fraction of zero") << QStringList { "G53.0 G0 Z0" } << true;
    QTest::newRow("fraction of zeros, blank") << QStringList { "G 53.00G0Z0" } << true;
    // Only a fraction of zeros leaves the number at 53; 53.1 is another code.
    QTest::newRow("G53.1") << QStringList { "G53.1 G0 Z0" } << false;
    // A digit before or after makes another number, so a search for the text 53 would not do.
    QTest::newRow("G153") << QStringList { "G153 Z0" } << false;
    QTest::newRow("G530") << QStringList { "G530 Z0" } << false;
    QTest::newRow("work coordinates") << QStringList { "G21G90", "G0Z10" } << false;
    QTest::newRow("no lines") << QStringList() << false;
}

void TestMachinePosition::linesReadAsG53()
{
    QFETCH(QStringList, lines);
    QTEST(controller::goesToMachinePosition(lines), "machinePosition");
}

QTEST_GUILESS_MAIN(TestMachinePosition)

#include "tst_machineposition.moc"
