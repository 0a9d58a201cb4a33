#include "settings/database/tooldbentry.h"
#include "settings/database/toolradiusprovider.h"
#include "testdatabase.h"

#include <QtTest>

#include <limits>

class TestToolDb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void selectByNumberGivesTheRowsById();
    void providerReadsEachNumberOnce();
    void saveAndDeleteReportRowlessWrites();

private:
    std::unique_ptr<TestDatabase> m_db;
};

void TestToolDb::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->open());
    QVERIFY(m_db->exec({
        "INSERT INTO tool_database (tool_db_no, length, radius, measured_length, comment) "
        "VALUES (3, 40.5, 1.5, 40.25, 'first')",
        "INSERT INTO tool_database (tool_db_no, length, radius, measured_length, comment) "
        "VALUES (4, 10, 0.75, 0, 'other')",
        "INSERT INTO tool_database (tool_db_no, length, radius, measured_length, comment) "
        "VALUES (3, 50, 2.5, 0, 'second')",
    }));
}

void TestToolDb::cleanup() { m_db.reset(); }

void TestToolDb::selectByNumberGivesTheRowsById()
{
    const QList<ToolDbEntry> rows = ToolDbEntry::selectByNumber(3);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].id(), 1);
    QCOMPARE(rows[0].toolDbNo(), 3);
    QCOMPARE(rows[0].length(), 40.5);
    QCOMPARE(rows[0].radius(), 1.5);
    QCOMPARE(rows[0].measuredLength(), 40.25);
    QCOMPARE(rows[0].comment(), QStringLiteral("first"));
    QCOMPARE(rows[1].id(), 3);
    QCOMPARE(rows[1].comment(), QStringLiteral("second"));
    QVERIFY(ToolDbEntry::selectByNumber(9).isEmpty());
}

void TestToolDb::providerReadsEachNumberOnce()
{
    DBToolRadiusProvider provider;
    QCOMPARE(provider.toolRadius(3), std::optional<float>(1.5f)); // the first row
    QCOMPARE(provider.toolRadius(9), std::optional<float>());
    QCOMPARE(provider.toolRadius(std::numeric_limits<unsigned>::max()), std::optional<float>());

    // A run sees the radii as they were when it first asked.
    QVERIFY(m_db->exec({ "DELETE FROM tool_database WHERE tool_db_no = 3",
        "INSERT INTO tool_database (tool_db_no, radius) VALUES (9, 4)" }));
    QCOMPARE(provider.toolRadius(3), std::optional<float>(1.5f));
    QCOMPARE(provider.toolRadius(9), std::optional<float>());
    QCOMPARE(DBToolRadiusProvider().toolRadius(9), std::optional<float>(4.0f));
}

void TestToolDb::saveAndDeleteReportRowlessWrites()
{
    ToolDbEntry added;
    added.setToolDbNo(7);
    added.setRadius(0.5);
    QVERIFY(added.save());
    QCOMPARE(added.id(), 4);

    ToolDbEntry first = ToolDbEntry::selectByNumber(3).first();
    first.setLength(41);
    QVERIFY(first.save());
    QCOMPARE(ToolDbEntry::selectByNumber(3).first().length(), 41.0);
    QCOMPARE(ToolDbEntry::selectByNumber(3).last().length(), 50.0);

    // A row deleted meanwhile: the update writes nothing and says so.
    QVERIFY(ToolDbEntry::deleteById(first.id()));
    QVERIFY(!first.save());
    QVERIFY(!ToolDbEntry::deleteById(first.id()));
    QCOMPARE(ToolDbEntry::selectByNumber(3).size(), 1);

    // A refused statement.
    QVERIFY(m_db->exec({ "CREATE TRIGGER keep BEFORE DELETE ON tool_database "
                         "BEGIN SELECT RAISE(ABORT, 'kept'); END" }));
    QVERIFY(!ToolDbEntry::deleteById(added.id()));
    QCOMPARE(ToolDbEntry::selectByNumber(7).size(), 1);
}

QTEST_MAIN(TestToolDb)
#include "tst_tooldb.moc"
