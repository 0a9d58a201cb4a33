/*
 * Checks the tool table that CncGrblParams builds from the controller's parameter lines. The tests
 * fill a table with parse or append and read it back through toolAt, mostly by way of describe,
 * which turns the table into one text per entry so that a whole table can be compared at once.
 * Lines that are no tool lines are passed over, and a new parse replaces what the table held.
 */
#include "controller/cncgrblparams.h"
#include "support/messagelog.h"

#include <QtTest>

#include <limits>

using controller::CncGrblParams;
using ToolEntry = CncGrblParams::ToolEntry;

namespace {

// One "number length radius" text per entry, in table order.
QStringList describe(const CncGrblParams &params)
{
    QStringList entries;
    // There is no count to go by: the loop ends at the null pointer that toolAt gives past the
    // last entry. Numbers are written in short form, so a length of 12.000 reads "12".
    for (int i = 0; const ToolEntry *entry = params.toolAt(i); ++i)
        entries.append(
            QStringLiteral("%1 %2 %3").arg(entry->number).arg(entry->length).arg(entry->radius));
    return entries;
}

} // namespace

class TestCncGrblParams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseToolLines_data();
    void parseToolLines();
    void parseReplacesTheTable();
    void toolAtOutsideTheTableIsNull();
    void entriesCompareAllThreeValues();
};

void TestCncGrblParams::parseToolLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("entries");
    // The last field is the tool number, the third coordinate its length and the field between
    // them its radius: "[T:1|0.000,0.000,-25.400|3.175|5]" gives tool 5, length -25.4, radius
    // 3.175. The 1 after "T:" does not end up in the entry.
    QTest::newRow("tool lines among others") << QStringList { "[G54:0.000,0.000,0.000]",
        "[T:1|0.000,0.000,-25.400|3.175|5]", "[T:2|0.000,0.000,12.000|1.000|7]", "ok" }
                                             << QStringList { "5 -25.4 3.175", "7 12 1" };
    // The short line is skipped without stopping the parse, so the line after it still gives its
    // entry.
    QTest::newRow("three numbers carry no tool")
        << QStringList { "[T:1|2.5|3]", "[T:2|0,0,4|1|2]" } << QStringList { "2 4 1" };
    // 2.5 is no whole number, so the tool number falls back to 0, while the entry keeps its length
    // and radius.
    QTest::newRow("fraction in the number gives 0")
        << QStringList { "[T:3|0,0,1.5|0.5|2.5]" } << QStringList { "0 1.5 0.5" };
    QTest::newRow("case and position of the prefix count")
        << QStringList { "[t:1|0,0,1|1|1]", " [T:1|0,0,1|1|1]" } << QStringList();
    QTest::newRow("no tool lines") << QStringList { "[G28:0,0,0]", "ok" } << QStringList();
}

void TestCncGrblParams::parseToolLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, entries);
    support::MessageLog quiet;
    CncGrblParams params;
    params.parse(lines);
    QCOMPARE(describe(params), entries);
}

void TestCncGrblParams::parseReplacesTheTable()
{
    support::MessageLog log;
    CncGrblParams params;
    params.append(ToolEntry(9, 1.0, 1.0));
    // The first line replaces the appended tool 9. The second has too few numbers, so it adds no
    // entry and leaves the debug message checked below.
    params.parse({ QStringLiteral("[T:1|0,0,2|1|4]"), QStringLiteral("[T:1|2|3]") });
    QCOMPARE(describe(params), QStringList(QStringLiteral("4 2 1")));
    QVERIFY(log.messages().contains(
        QStringLiteral("debug: [cnc_grbl] ??? Cannot parse tool params ???")));
    params.clear();
    QCOMPARE(params.toolAt(0), nullptr);
}

void TestCncGrblParams::toolAtOutsideTheTableIsNull()
{
    CncGrblParams params;
    params.append(ToolEntry(1, 10.0, 2.0));
    params.append(ToolEntry(2, 20.0, 3.0));
    QCOMPARE(params.toolAt(-1), nullptr);
    QCOMPARE(params.toolAt(2), nullptr);
    // QVERIFY leaves the test on a null pointer, before the next line would dereference it.
    QVERIFY(params.toolAt(1));
    QCOMPARE(params.toolAt(1)->number, 2);
}

void TestCncGrblParams::entriesCompareAllThreeValues()
{
    const ToolEntry entry(1, 10.0, 2.0);
    QVERIFY(entry == ToolEntry(1, 10.0, 2.0));
    QVERIFY(entry != ToolEntry(2, 10.0, 2.0));
    QVERIFY(entry != ToolEntry(1, 10.5, 2.0));
    QVERIFY(entry != ToolEntry(1, 10.0, 2.5));
    // NaN is unequal to itself, so two entries built from the same values differ as soon as one
    // value is NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QVERIFY(ToolEntry(1, nan, 2.0) != ToolEntry(1, nan, 2.0));
}

QTEST_GUILESS_MAIN(TestCncGrblParams)
#include "tst_cncgrblparams.moc"
