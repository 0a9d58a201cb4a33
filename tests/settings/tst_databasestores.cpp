/*
 * Tests three stores, for controllers, background tasks and command bindings, against a real
 * database that is made anew for each test. A typical test prepares rows with plain SQL, calls a
 * store through a temporary object, then checks both the returned objects and the rows themselves.
 * Since a new store object is made for each call, what a later call sees has to come from the
 * database. Refused inserts are produced by a trigger, which shows how the stores report a failed
 * write.
 */
#include "settings/database/backgroundtaskssettings.h"
#include "settings/database/cncbasesettings.h"
#include "settings/database/macrocallssettings.h"
#include "support/messagelog.h"
#include "testdatabase.h"

#include <QtTest>

using controller::BackgroundTaskAttributes;

namespace {

// The apostrophe would end an SQL literal if the text were pasted into a statement, and % and _
// are wildcards to LIKE. It has to come back unchanged.
const QString awkward = QStringLiteral("O'Neil 100%_x");

// Builds a trigger that makes an INSERT into the table fail while updates and deletes still work.
// Both %1 marks take the table name, so for background_tasks the trigger is
// refuse_background_tasks, the name needed to drop it again.
QString refuseInserts(const QString &table)
{
    return QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE INSERT ON %1 "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END")
        .arg(table);
}

// The id -1 marks a task that has no row yet; a successful save replaces it with the row id.
BackgroundTaskAttributes newTask(const QString &description, int frequency = 2)
{
    BackgroundTaskAttributes task;
    task.id.setValue(-1);
    task.uuid.setValue(QStringLiteral("{0b7c7a36-1c44-4f0e-9a0c-4bd3c2a8f7a1}"));
    task.frequency.setValue(frequency);
    task.enabled.setValue(true);
    task.description.setValue(description);
    return task;
}

const QUuid macroA = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
const QUuid macroB = QUuid::fromString(QStringLiteral("{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}"));

} // namespace

// The tests share nothing but m_db, which init() fills and cleanup() empties around each data row
// as well as each plain test.
class TestDatabaseStores : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void controllerKeyFindsClaimsOrInserts_data();
    void controllerKeyFindsClaimsOrInserts();
    void refusedControllerInsertCreatesNothing();
    void controllersListsEveryRow();

    void taskSavedTwiceIsOneRow();
    void refusedTaskInsertKeepsTheTaskNew();
    void tasksOfAnyControllerLoadAndDelete();

    void bindingSavedTwiceIsOneRow();
    void bindingOwnerIsFixedByTheFirstSave_data();
    void bindingOwnerIsFixedByTheFirstSave();
    void refusedBindingInsertKeepsTheBindingNew();
    void macroListText_data();
    void macroListText();

private:
    std::unique_ptr<TestDatabase> m_db;
};

void TestDatabaseStores::init()
{
    m_db = std::make_unique<TestDatabase>();
    // A failed check in init() makes Qt Test skip the test function, so the tests can use m_db
    // without checking it.
    QVERIFY(m_db->open());
}

// Dropping the database here, not in the next init(), means the old one is gone before make_unique
// builds the new one.
void TestDatabaseStores::cleanup() { m_db.reset(); }

// The rows fix an order of choice: a row with exactly this key, then the lowest row whose key is
// "any" in whatever case, then a new row. Within each step the lower id wins.
void TestDatabaseStores::controllerKeyFindsClaimsOrInserts_data()
{
    QTest::addColumn<QStringList>("fixture");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("expectedId");
    QTest::addColumn<bool>("expectedCreated");
    QTest::addColumn<QStringList>("expectedKeys");

    QTest::newRow("fresh database")
        << QStringList() << "board_1" << 1 << true << QStringList({ "board_1" });
    QTest::newRow("stored key") << QStringList(
        { "INSERT INTO controllers (id, board_serial) VALUES (4, 'board_1')" })
                                << "board_1" << 4 << false << QStringList({ "board_1" });
    // Keys compare with case, so 'Board_1' is no match and the new row gets the next id, 4 + 1 =
    // 5. The wildcard, in contrast, ignores case.
    QTest::newRow("key in other case gets its own row")
        << QStringList({ "INSERT INTO controllers (id, board_serial) VALUES (4, 'Board_1')" })
        << "board_1" << 5 << true << QStringList({ "Board_1", "board_1" });
    // Row 7 takes over the key in place, so it counts as found, not created, and row 9 stays a
    // wildcard for another board.
    QTest::newRow("lowest wildcard row is claimed")
        << QStringList({ "INSERT INTO controllers (id, board_serial) VALUES (7, 'Any')",
               "INSERT INTO controllers (id, board_serial) VALUES (9, 'any')" })
        << "board_1" << 7 << false << QStringList({ "board_1", "any" });
    // Row 2 has the lower id but must stay untouched, because the exact match in row 3 comes
    // first.
    QTest::newRow("exact key before wildcard")
        << QStringList({ "INSERT INTO controllers (id, board_serial) VALUES (2, 'ANY')",
               "INSERT INTO controllers (id, board_serial) VALUES (3, 'board_1')" })
        << "board_1" << 3 << false << QStringList({ "ANY", "board_1" });
    QTest::newRow("duplicate key gives the lower id")
        << QStringList({ "INSERT INTO controllers (id, board_serial) VALUES (6, 'board_1')",
               "INSERT INTO controllers (id, board_serial) VALUES (8, 'board_1')" })
        << "board_1" << 6 << false << QStringList({ "board_1", "board_1" });
    QTest::newRow("quotes and percent are plain text")
        << QStringList() << awkward << 1 << true << QStringList({ awkward });
}

void TestDatabaseStores::controllerKeyFindsClaimsOrInserts()
{
    QFETCH(QStringList, fixture);
    QFETCH(QString, key);
    QFETCH(int, expectedId);
    QFETCH(bool, expectedCreated);
    QFETCH(QStringList, expectedKeys);
    QVERIFY(m_db->exec(fixture));

    // Starting from the opposite of the expected value makes the test fail if the call leaves the
    // flag unwritten.
    bool created = !expectedCreated;
    QCOMPARE(CncBaseSettings().controllerIdForKey(key, created), expectedId);
    QCOMPARE(created, expectedCreated);
    QCOMPARE(m_db->column(QStringLiteral("SELECT board_serial FROM controllers ORDER BY id")),
        expectedKeys);

    // Asking again finds the same row.
    QCOMPARE(CncBaseSettings().controllerIdForKey(key, created), expectedId);
    QCOMPARE(created, false);
}

void TestDatabaseStores::refusedControllerInsertCreatesNothing()
{
    QVERIFY(m_db->exec({ refuseInserts(QStringLiteral("controllers")) }));
    support::MessageLog log;
    bool created = true;
    // An id of 0 means that no row could be found or made. The flag starts as true, so the call
    // itself has to clear it.
    QCOMPARE(CncBaseSettings().controllerIdForKey(QStringLiteral("board_1"), created), 0);
    QCOMPARE(created, false);
}

void TestDatabaseStores::controllersListsEveryRow()
{
    // The extra parentheses keep the comma of the template arguments from splitting the macro's
    // arguments.
    QCOMPARE(CncBaseSettings().controllers(), (QMap<int, QString>()));
    // The ids arrive out of order, and a wildcard row is listed like the others. QMap sorts by
    // key, so the result does not depend on the order of the query.
    QVERIFY(m_db->exec({ QStringLiteral("INSERT INTO controllers (id, board_serial) VALUES "
                                        "(9, 'b'), (3, 'Any'), (5, 'a')") }));
    const QMap<int, QString> expected { { 3, "Any" }, { 5, "a" }, { 9, "b" } };
    QCOMPARE(CncBaseSettings().controllers(), expected);
}

void TestDatabaseStores::taskSavedTwiceIsOneRow()
{
    QList<BackgroundTaskAttributes> tasks { newTask(awkward, 3) };
    // The second argument lists ids to delete; here there are none. The list itself is changed:
    // save() writes the new row id back into the task.
    BackgroundTasksSettings().save(tasks, {});
    const int id = tasks.at(0).id.value();
    QVERIFY(id > 0);
    // A saved task belongs to no controller, so its owner is NULL, which the empty QVariant stands
    // for.
    QCOMPARE(m_db->rows(QStringLiteral("SELECT id, controller_id FROM background_tasks")),
        QList<QVariantList>({ { id, QVariant() } }));

    // The task now carries a positive id, so this save updates its row: the frequency goes from 3
    // to 10 and the row count stays at one.
    tasks[0].frequency.setValue(10);
    BackgroundTasksSettings().save(tasks, {});
    QCOMPARE(tasks.at(0).id.value(), id);

    const QList<BackgroundTaskAttributes> loaded = BackgroundTasksSettings().load();
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.at(0).id.value(), id);
    QCOMPARE(loaded.at(0).frequency.value(), 10);
    QCOMPARE(loaded.at(0).description.value(), awkward);
    QCOMPARE(loaded.at(0).uuid.value(), tasks.at(0).uuid.value());
    QCOMPARE(loaded.at(0).enabled.value(), true);
}

void TestDatabaseStores::refusedTaskInsertKeepsTheTaskNew()
{
    QVERIFY(m_db->exec({ refuseInserts(QStringLiteral("background_tasks")) }));
    QList<BackgroundTaskAttributes> tasks { newTask(QStringLiteral("refused")) };
    {
        support::MessageLog log;
        BackgroundTasksSettings().save(tasks, {});
    }
    // The id must stay -1 after the failure; a positive value would make the next save look for a
    // row that does not exist.
    QCOMPARE(tasks.at(0).id.value(), -1);

    // Once the table takes rows again, the next save stores the task.
    QVERIFY(m_db->exec({ QStringLiteral("DROP TRIGGER refuse_background_tasks") }));
    BackgroundTasksSettings().save(tasks, {});
    QVERIFY(tasks.at(0).id.value() > 0);
    QCOMPARE(BackgroundTasksSettings().load().size(), 1);
}

// Loading does not filter by owner: NULL, 0 and 4 all come back. Any nonzero number in enabled,
// such as 7, reads as true.
void TestDatabaseStores::tasksOfAnyControllerLoadAndDelete()
{
    QVERIFY(m_db->exec({ QStringLiteral(
        "INSERT INTO background_tasks (id, controller_id, uuid, frequency, enabled, "
        "description) VALUES (1, NULL, '{a}', 1, 0, 'none'), (2, 0, '{b}', 2, 7, 'zero'), "
        "(3, 4, '{c}', 3, 1, 'fourth')") }));
    QList<BackgroundTaskAttributes> tasks = BackgroundTasksSettings().load();
    QCOMPARE(tasks.size(), 3);
    QCOMPARE(tasks.at(0).enabled.value(), false);
    QCOMPARE(tasks.at(1).enabled.value(), true);

    // Updated first, then deleted; an unknown id deletes nothing.
    tasks[1].description.setValue(QStringLiteral("changed"));
    // Task 2 is in both lists, so its changed text is written and the row then removed, leaving
    // rows 1 and 3.
    BackgroundTasksSettings().save(tasks, { 2, 42 });
    QCOMPARE(m_db->column(QStringLiteral("SELECT description FROM background_tasks ORDER BY id")),
        QStringList({ "none", "fourth" }));
}

void TestDatabaseStores::bindingSavedTwiceIsOneRow()
{
    // The third argument is the index, and the last three are enabled, common and the controller.
    // The id 0 marks a binding without a row.
    CommandBinding binding(
        QUuid::createUuid(), 0, 2, QStringLiteral("M6"), { macroA }, true, true, 0);
    const int id = MacroCallsSettings().save(&binding, 3);
    QVERIFY(id > 0);
    QCOMPARE(binding.id(), id);

    // A separate object with the same uuid and id stands for the edited binding. Each other stored
    // field that is compared below differs, so a column missing from the update would show.
    CommandBinding changed(
        binding.uuid(), id, 5, QStringLiteral("M7"), { macroA, macroB }, false, true, 0);
    QCOMPARE(MacroCallsSettings().save(&changed, 3), id);

    const auto loaded = MacroCallsSettings().load();
    QCOMPARE(loaded.size(), size_t(1));
    // This refers to an object held by loaded, which therefore has to outlive it.
    const CommandBinding &stored = *loaded.front();
    QCOMPARE(stored.id(), id);
    QCOMPARE(stored.uuid(), binding.uuid());
    QCOMPARE(stored.index(), 5);
    QCOMPARE(stored.command(), QStringLiteral("M7"));
    QCOMPARE(stored.macros(), QList<QUuid>({ macroA, macroB }));
    QCOMPARE(stored.isEnabled(), false);
}

// The binding's own controller decides just whether it is common. If it is not, the owner is the
// controller passed to save(): 3 saved with 5 stores 5.
void TestDatabaseStores::bindingOwnerIsFixedByTheFirstSave_data()
{
    QTest::addColumn<int>("ownController");
    QTest::addColumn<int>("savedWith");
    QTest::addColumn<QVariant>("storedOwner");
    QTest::addColumn<bool>("common");

    QTest::newRow("common binding stores NULL") << 0 << 5 << QVariant() << true;
    QTest::newRow("owner comes from the save") << 3 << 5 << QVariant(5) << false;
}

void TestDatabaseStores::bindingOwnerIsFixedByTheFirstSave()
{
    QFETCH(int, ownController);
    QFETCH(int, savedWith);
    QFETCH(QVariant, storedOwner);
    QFETCH(bool, common);

    CommandBinding binding(
        QUuid::createUuid(), 0, 0, awkward, {}, true, ownController == 0, ownController);
    const int id = MacroCallsSettings().save(&binding, savedWith);
    // A later save under another controller changes neither owner nor uuid.
    MacroCallsSettings().save(&binding, savedWith + 1);

    // In the second row the later save passes 6, yet the stored owner stays 5. An empty macro list
    // is stored as empty text, not as NULL.
    QCOMPARE(m_db->rows(QStringLiteral("SELECT controller_id, uuid, macros FROM macrocalls")),
        QList<QVariantList>({ { storedOwner, binding.uuid().toString(), "" } }));
    const auto loaded = MacroCallsSettings().load();
    QCOMPARE(loaded.size(), size_t(1));
    QCOMPARE(loaded.front()->id(), id);
    QCOMPARE(loaded.front()->isCommon(), common);
    // A null QVariant converts to 0, which is also the controller id of a loaded common binding.
    QCOMPARE(loaded.front()->controllerId(), storedOwner.toInt());
    QCOMPARE(loaded.front()->command(), awkward);
    QVERIFY(loaded.front()->macros().isEmpty());

    MacroCallsSettings().remove(id);
    QVERIFY(MacroCallsSettings().load().empty());
}

void TestDatabaseStores::refusedBindingInsertKeepsTheBindingNew()
{
    QVERIFY(m_db->exec({ refuseInserts(QStringLiteral("macrocalls")) }));
    CommandBinding binding;
    support::MessageLog log;
    // A refused insert returns 0, and the binding keeps the id 0 it was built with, so it still
    // counts as new.
    QCOMPARE(MacroCallsSettings().save(&binding, 1), 0);
    QCOMPARE(binding.id(), 0);
}

// The column written differs from text where parsing tidies the list, so the two directions are
// checked apart.
void TestDatabaseStores::macroListText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QUuid>>("macros");
    QTest::addColumn<QString>("written");

    const QString a = macroA.toString();
    const QString b = macroB.toString();
    QTest::newRow("empty") << "" << QList<QUuid>() << "";
    QTest::newRow("two") << a + "," + b << QList<QUuid>({ macroA, macroB }) << a + "," + b;
    // Parsing drops empty pieces, both between two commas and after the last one, so four pieces
    // give two macros.
    QTest::newRow("empty piece skipped")
        << a + ",," + b + "," << QList<QUuid>({ macroA, macroB }) << a + "," + b;
    // A piece that is not a uuid keeps its place as a null uuid. Writing it gives the all-zero
    // text, so the original word is lost.
    QTest::newRow("no uuid stays as null")
        << a + ",junk" << QList<QUuid>({ macroA, QUuid() }) << a + "," + QUuid().toString();
}

void TestDatabaseStores::macroListText()
{
    QFETCH(QString, text);
    QFETCH(QList<QUuid>, macros);
    QFETCH(QString, written);

    QCOMPARE(CommandBinding::macrosFromString(text), macros);
    QCOMPARE(CommandBinding::macrosToString(macros), written);

    // The same through a stored row.
    QVERIFY(
        m_db->exec({ QStringLiteral("INSERT INTO macrocalls (uuid, macros) VALUES ('{x}', '%1')")
                         .arg(text) }));
    const auto loaded = MacroCallsSettings().load();
    QCOMPARE(loaded.size(), size_t(1));
    QCOMPARE(loaded.front()->macros(), macros);
    QVERIFY(loaded.front()->uuid().isNull());
}

QTEST_GUILESS_MAIN(TestDatabaseStores)
#include "tst_databasestores.moc"
