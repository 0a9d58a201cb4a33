/*
 * Saves, loads and removes tool table entries in a new database per test. One test creates
 * tool_table itself and follows entries of several controllers through it; the other leaves the
 * table out and expects failures to be reported. The table must therefore not become part of the
 * common setup in init().
 */
#include "settings/database/tooltablesettings.h"
#include "support/messagelog.h"
#include "testdatabase.h"

#include <QtTest>

namespace {

// Makes an unsaved entry, so save() inserts it. The apostrophe in the description would end an SQL
// string early if the text were pasted into the statement.
ToolTableEntry entry(int controllerId, int toolNo)
{
    ToolTableEntry e;
    e.setControllerId(controllerId);
    e.setToolNo(toolNo);
    e.setLength(12.5);
    e.setPositionA(90);
    e.setDescription(QStringLiteral("O'Neil"));
    return e;
}

} // namespace

class TestToolTableSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void loadGivesSharedAndOwnEntriesByToolNumber();
    void writesReportFailureWithoutTheTable();

private:
    std::unique_ptr<TestDatabase> m_db;
};

void TestToolTableSettings::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->open());
}

void TestToolTableSettings::cleanup() { m_db.reset(); }

void TestToolTableSettings::loadGivesSharedAndOwnEntriesByToolNumber()
{
    QVERIFY(m_db->exec({ QStringLiteral(
        "CREATE TABLE tool_table (id INTEGER PRIMARY KEY AUTOINCREMENT, controller_id INTEGER, "
        "tool_no INTEGER, length REAL, radius REAL, position_x REAL, position_y REAL, "
        "position_z REAL, position_a REAL, description TEXT)") }));
    ToolTableSettings store;
    QVERIFY(store.save(entry(3, 5)));
    QVERIFY(store.save(entry(0, 2)));
    QVERIFY(store.save(entry(4, 1)));
    // Controller 0 holds the shared entries, so controller 3 gets tools 2 and 5, sorted although 5
    // was saved first, and not tool 1 of controller 4.
    const QList<ToolTableEntry> loaded = store.load(3);
    QCOMPARE(loaded.size(), 2);
    QCOMPARE(loaded.at(0).toolNo(), 2);
    QCOMPARE(loaded.at(1).toolNo(), 5);
    QCOMPARE(loaded.at(1).controllerId(), 3);
    QCOMPARE(loaded.at(1).length(), 12.5);
    QCOMPARE(loaded.at(1).positionA(), 90.0);
    QCOMPARE(loaded.at(1).description(), QStringLiteral("O'Neil"));

    ToolTableEntry stored = loaded.at(1);
    stored.setRadius(3);
    QVERIFY(store.save(stored));
    QCOMPARE(store.load(3).at(1).radius(), 3.0);
    store.removeForController(4);
    store.remove(stored);
    // Of the three entries, the shared one is left.
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM tool_table")).toInt(), 1);
}

void TestToolTableSettings::writesReportFailureWithoutTheTable()
{
    // Has to exist before the failing calls to collect their messages.
    support::MessageLog log;
    ToolTableSettings store;
    QVERIFY(store.load(0).isEmpty());
    QCOMPARE(store.save(entry(0, 1)), false);
    ToolTableEntry stored = entry(0, 1);
    // An id leads save() to the update path; the call before tried the insert.
    stored.setId(4);
    QCOMPARE(store.save(stored), false);
    QVERIFY(!log.messages().isEmpty());
    // A failed save must not create the table on the way.
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = "
                                        "'tool_table'"))
                 .toInt(),
        0);
}

QTEST_GUILESS_MAIN(TestToolTableSettings)
#include "tst_tooltablesettings.moc"
