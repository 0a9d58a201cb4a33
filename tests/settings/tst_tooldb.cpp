/*
 * Drives the tool, tool holder and tool change tables through their entry and settings classes and
 * compares the outcome with plain SQL reads of the same database. init() builds a new TestDatabase
 * with three tools before a test function runs, and cleanup() drops it again, so ids, tool numbers
 * and row counts expected further down rest on those three rows plus what the test itself adds.
 * Calls without a database argument work on the one init() opened; writesGoToTheDatabaseGiven()
 * passes a second one. The write tests look both at the value returned and at the rows left
 * behind, as a write that matched no row, was refused or had no database must report failure.
 */
#include "settings/database/toolchangesettings.h"
#include "settings/database/tooldbentry.h"
#include "settings/database/toolholderentry.h"
#include "settings/database/toolradiusprovider.h"
#include "testdatabase.h"

#include <QtTest>

#include <functional>
#include <limits>

// QtTest runs init() and cleanup() around every row of a data table as well, so the rows of a
// _data function do not see each other's writes.
class TestToolDb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void selectByNumberGivesTheRowsById();
    void providerReadsEachNumberOnce();
    void saveAndDeleteReportRowlessWrites();
    void selectsListNumbersAndRows();
    void toolUpdateCarriesTheMeasuredLengthToItsHolders();
    void deleteAllEmptiesHoldersAndKeepsCounting();
    void writesWithoutDatabaseReportFailure();
    void writesGoToTheDatabaseGiven();

    void holderWithoutToolReadsZeros();
    void savedHolderGivesItsToolTheMeasuredLength();
    void insertedHolderKeepsItsNumber_data();
    void insertedHolderKeepsItsNumber();
    void holderWritesReportRowlessWrites();
    void writesReportARefusingTable_data();
    void writesReportARefusingTable();

    void toolChangeRowMapsEveryColumn();
    void basketSizeSurvivesUpdates();
    void basketSizeOfSeveralOrNoRows();
    void toolChangeUpdateReportsRowlessWrites();

private:
    // Lives from init() to cleanup(). QtTest calls the _data functions outside that span, so they
    // must not touch it.
    std::unique_ptr<TestDatabase> m_db;
};

void TestToolDb::init()
{
    // Tests count on ids that start from 1, which needs a new database here and not one emptied by
    // the test before.
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->open());
    // The ids follow the order of insertion: 1 and 3 share tool number 3, and 2 has number 4.
    // Tests that add rows rely on the next id being 4.
    QVERIFY(m_db->exec({
        "INSERT INTO tool_database (tool_db_no, length, radius, measured_length, comment) "
        "VALUES (3, 40.5, 1.5, 40.25, 'first')",
        "INSERT INTO tool_database (tool_db_no, length, radius, measured_length, comment) "
        "VALUES (4, 10, 0.75, 0, 'other')",
        "INSERT INTO tool_database (tool_db_no, length, radius, measured_length, comment) "
        "VALUES (3, 50, 2.5, 0, 'second')",
    }));
}

// Drops the database before the next init() makes its own. Without this, the assignment there
// would construct the new one while the old one was still alive.
void TestToolDb::cleanup() { m_db.reset(); }

// A tool number is not unique: ids 1 and 3 both carry number 3 and come back in id order, while id
// 2 between them is left out.
void TestToolDb::selectByNumberGivesTheRowsById()
{
    const QList<ToolDbEntry> rows = ToolDbEntry::selectByNumber(3);
    // A failed QCOMPARE leaves the function, so this size check also guards the indexing below.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].id(), 1);
    QCOMPARE(rows[0].toolNo(), 3);
    QCOMPARE(rows[0].length(), 40.5);
    QCOMPARE(rows[0].radius(), 1.5);
    QCOMPARE(rows[0].measuredLength(), 40.25);
    QCOMPARE(rows[0].comment(), QStringLiteral("first"));
    QCOMPARE(rows[1].id(), 3);
    QCOMPARE(rows[1].comment(), QStringLiteral("second"));
    // An unknown number is an empty list, so callers that take first() must know that the number
    // exists.
    QVERIFY(ToolDbEntry::selectByNumber(9).isEmpty());
}

// The provider remembers its answer for a number, misses included. The test changes the table
// behind its back and expects the old answers.
void TestToolDb::providerReadsEachNumberOnce()
{
    DBToolRadiusProvider provider;
    QCOMPARE(provider.toolRadius(3), std::optional<float>(1.5f)); // the first row
    // This miss is remembered too, which the second question about 9 further down depends on.
    QCOMPARE(provider.toolRadius(9), std::optional<float>());
    // The largest unsigned value does not fit an int; it has to end as no radius and not as a
    // lookup of some wrapped number.
    QCOMPARE(provider.toolRadius(std::numeric_limits<unsigned>::max()), std::optional<float>());

    // A run sees the radii as they were when it first asked.
    QVERIFY(m_db->exec({ "DELETE FROM tool_database WHERE tool_db_no = 3",
        "INSERT INTO tool_database (tool_db_no, radius) VALUES (9, 4)" }));
    // Both rows of number 3 are gone by now, so 1.5 can come only from what the provider kept.
    QCOMPARE(provider.toolRadius(3), std::optional<float>(1.5f));
    QCOMPARE(provider.toolRadius(9), std::optional<float>());
    // What was read belongs to one provider object: a new one goes to the table and finds the
    // radius 4 inserted above.
    QCOMPARE(DBToolRadiusProvider().toolRadius(9), std::optional<float>(4.0f));
}

// save() chooses by id: 0 inserts and gives the new id, another value updates that row. An id
// without a row gives 0 and is not turned into an insert.
void TestToolDb::saveAndDeleteReportRowlessWrites()
{
    ToolDbEntry added;
    added.setToolNo(7);
    added.setRadius(0.5);
    // Three tools are stored, so the new row gets id 4.
    QCOMPARE(ToolDbEntry::save(added), 4);
    QCOMPARE(added.id(), 0); // the caller keeps the id
    // Ties the local entry to its row, so that remove() at the end of the test aims at a stored
    // tool.
    added.setId(4);

    ToolDbEntry first = ToolDbEntry::selectByNumber(3).first();
    first.setLength(41);
    // The entry has id 1, and that is the value expected back from a successful update.
    QCOMPARE(ToolDbEntry::save(first), 1);
    QCOMPARE(ToolDbEntry::selectByNumber(3).first().length(), 41.0);
    // The update goes by id, not by tool number: the other tool numbered 3 keeps its length of 50.
    QCOMPARE(ToolDbEntry::selectByNumber(3).last().length(), 50.0);

    // A row deleted meanwhile: the update writes nothing and says so.
    QVERIFY(ToolDbEntry::deleteById(first.id()));
    QVERIFY(!ToolDbEntry::update(first));
    // An insert at this point would bring the deleted tool back; the size of 1 checked below shows
    // that it does not happen.
    QCOMPARE(ToolDbEntry::save(first), 0);
    QVERIFY(!ToolDbEntry::deleteById(first.id()));
    QCOMPARE(ToolDbEntry::selectByNumber(3).size(), 1);

    // A refused statement.
    QVERIFY(m_db->exec({ "CREATE TRIGGER keep BEFORE DELETE ON tool_database "
                         "BEGIN SELECT RAISE(ABORT, 'kept'); END" }));
    // Here the statement itself fails through the trigger, whereas the delete above ran and
    // matched no row. Both are reported as false.
    QVERIFY(!ToolDbEntry::remove(added));
    QCOMPARE(ToolDbEntry::selectByNumber(7).size(), 1);
}

void TestToolDb::selectsListNumbersAndRows()
{
    // The ids 1, 2, 3 now have the numbers 3, 1, 3. The list 1, 3 expected next therefore shows
    // that numbers are sorted and that the repeated 3 appears once.
    QVERIFY(m_db->exec({ "UPDATE tool_database SET tool_db_no = 1 WHERE id = 2" }));
    QCOMPARE(ToolDbEntry::selectNumbers(), (QList<int> { 1, 3 }));
    QCOMPARE(ToolDbEntry::selectAll().size(), 3);

    // Filled with recognisable values, since selectById() must leave the caller's entry alone when
    // there is no such row, and overwrite it when there is.
    ToolDbEntry entry(0, 99, 1, 1, 1, QStringLiteral("untouched"));
    QVERIFY(!ToolDbEntry::selectById(7, entry));
    QCOMPARE(entry.comment(), QStringLiteral("untouched"));
    QVERIFY(ToolDbEntry::selectById(3, entry));
    QCOMPARE(entry.toolNo(), 3);
    QCOMPARE(entry.length(), 50.0);
    QCOMPARE(entry.comment(), QStringLiteral("second"));
}

// Updating a tool also writes its measured length into the holders linked to it, whichever
// controller they belong to.
void TestToolDb::toolUpdateCarriesTheMeasuredLengthToItsHolders()
{
    // The tool has id 7 but number 8, so a link followed by number in place of id would miss its
    // holders.
    QVERIFY(m_db->exec({
        "INSERT INTO tool_database (id, tool_db_no, measured_length) VALUES (7, 8, 1)",
        "INSERT INTO tool_holders (controller_id, holder_no, tool_db_id, measured_length) "
        "VALUES (1, 1, 7, 1), (2, 1, 7, 2), (2, 2, 3, 5)",
    }));
    ToolDbEntry tool;
    QVERIFY(ToolDbEntry::selectById(7, tool));
    tool.setMeasuredLength(12.5);
    QVERIFY(ToolDbEntry::update(tool));
    // Holders 1 and 2 link to tool 7 and change from 1 and 2 to 12.5. The third links to tool 3
    // and keeps its 5.
    QCOMPARE(m_db->column("SELECT measured_length FROM tool_holders ORDER BY id"),
        (QStringList { "12.5", "12.5", "5" }));
}

// Deleting the tools unlinks the holders but does not delete them: tool_db_id becomes 0, while
// position and measured length stay.
void TestToolDb::deleteAllEmptiesHoldersAndKeepsCounting()
{
    QVERIFY(
        m_db->exec({ "INSERT INTO tool_holders (controller_id, holder_no, tool_db_id, "
                     "position_x, measured_length) VALUES (1, 1, 1, 10, 40), (1, 2, 3, 20, 50)" }));
    ToolDbEntry::deleteAll();
    QVERIFY(ToolDbEntry::selectAll().isEmpty());
    QCOMPARE(m_db->rows("SELECT holder_no, tool_db_id, position_x, measured_length FROM "
                        "tool_holders ORDER BY id"),
        (QList<QVariantList> { { 1, 0, 10.0, 40.0 }, { 2, 0, 20.0, 50.0 } }));
    // The table is empty, yet the next id is 4 and not 1. An id once given is not handed out
    // again, so an old reference cannot land on a new tool.
    QCOMPARE(ToolDbEntry::insert(ToolDbEntry(0, 1, 0, 0, 0, QString())), 4);
}

void TestToolDb::writesWithoutDatabaseReportFailure()
{
    // Read while the database is still open. It has a valid id, so the failures below come from
    // the closed database and not from a missing row.
    const ToolDbEntry stored = ToolDbEntry::selectByNumber(4).first();
    m_db->close();
    QCOMPARE(ToolDbEntry::insert(ToolDbEntry(0, 5, 1, 1, 1, QString())), 0);
    QVERIFY(!ToolDbEntry::update(stored));
    QCOMPARE(ToolDbEntry::save(stored), 0);
    QCOMPARE(ToolHolderEntry::insert(ToolHolderEntry()), 0);
    QCOMPARE(ToolChangeParamsSettings().save(ToolChangeParams()), 0);
}

// Writing a copy of the database leaves the live holders alone.
void TestToolDb::writesGoToTheDatabaseGiven()
{
    // Inserted before the file is copied, so both databases start with the same holder, linked to
    // tool 1 with length 40.
    QVERIFY(m_db->exec({ "INSERT INTO tool_holders (controller_id, holder_no, tool_db_id, "
                         "measured_length) VALUES (1, 1, 1, 40)" }));
    QVERIFY(QFile::copy(m_db->path(), m_db->path("copy.db")));
    // The unique_ptr owns the second connection, which stays open until the test ends.
    const std::unique_ptr<SettingsBase> copy(
        SettingsBase::open(QStringLiteral("copy.db"), QStringLiteral("copy"), true));
    QVERIFY(copy);

    // The database must be passed to the read as well as to the writes; left out, the call would
    // use the live one.
    ToolDbEntry tool = ToolDbEntry::selectByNumber(3, copy.get()).first();
    tool.setMeasuredLength(99);
    // Has to precede deleteAll(): the length travels along the link from holder to tool, and
    // deleteAll() clears that link.
    QVERIFY(ToolDbEntry::update(tool, copy.get()));
    QVERIFY(ToolDbEntry::deleteById(2, copy.get()));
    ToolDbEntry::deleteAll(copy.get());

    // The live holder still has its link and its 40, and the live table its three tools, though
    // the copy has had an update, a delete and a full clear.
    QCOMPARE(m_db->rows("SELECT tool_db_id, measured_length FROM tool_holders"),
        (QList<QVariantList> { { 1, 40.0 } }));
    QCOMPARE(m_db->value("SELECT COUNT(*) FROM tool_database").toInt(), 3);
    // The copy's holder shows both effects in turn: 99 from the tool update, then link 0 from
    // deleteAll().
    QCOMPARE(m_db->rows("SELECT tool_db_id, measured_length FROM tool_holders", "copy.db"),
        (QList<QVariantList> { { 0, 99.0 } }));
}

// A holder record mixes its own columns with those of the linked tool. When the link finds no
// tool, the tool's part reads as zeros and an empty comment, and the holder is still listed.
void TestToolDb::holderWithoutToolReadsZeros()
{
    // Tool 9 never existed: the link is as empty as none.
    QVERIFY(m_db->exec({ "INSERT INTO tool_holders (controller_id, holder_no, tool_db_id, "
                         "position_y, measured_length) VALUES (1, 2, 0, 5, 7), (1, 1, 9, 0, 0), "
                         "(2, 1, 1, 0, 0)" }));
    const QList<ToolHolderEntry> holders = ToolHolderEntry::selectByController(1);
    QCOMPARE(holders.size(), 2);
    QCOMPARE(holders[0].holderNo(), 1); // by holder number
    for (const ToolHolderEntry &holder : holders) {
        QCOMPARE(holder.toolDbNo(), 0);
        QCOMPARE(holder.length(), 0.0);
        QCOMPARE(holder.radius(), 0.0);
        QCOMPARE(holder.comment(), QString());
    }
    // The holder's own columns are read as stored, even with no tool behind them.
    QCOMPARE(holders[1].positionY(), 5.0);
    QCOMPARE(holders[1].measuredLength(), 7.0);

    const ToolHolderEntry linked = ToolHolderEntry::selectByController(2).first();
    // The link is id 1, and the value read is that tool's number, 3.
    QCOMPARE(linked.toolDbNo(), 3);
    QCOMPARE(linked.length(), 40.5);
    // This is the measured length from the tool's row; the holder's own measured_length was
    // inserted as 0.
    QCOMPARE(linked.dbMeasuredLength(), 40.25);
    QCOMPARE(linked.comment(), QStringLiteral("first"));
    QCOMPARE(ToolHolderEntry::selectAll().size(), 3);
    // Asked by tool id, not number: the holder of controller 2 links to id 1, and no holder links
    // to id 2.
    QVERIFY(ToolHolderEntry::isToolUsed(1));
    QVERIFY(!ToolHolderEntry::isToolUsed(2));
}

// The way back from the tool update: saving a holder, by insert or by update, writes its measured
// length into the linked tool.
void TestToolDb::savedHolderGivesItsToolTheMeasuredLength()
{
    QVERIFY(m_db->exec({ "INSERT INTO tool_database (id, tool_db_no) VALUES (9, 9)" }));
    ToolHolderEntry holder;
    holder.setControllerId(1);
    holder.setHolderNo(1);
    holder.setToolDbId(9);
    holder.setMeasuredLength(20);
    // The id must be taken over here, or the next save() would insert a second holder in place of
    // updating this one.
    holder.setId(ToolHolderEntry::save(holder));
    QVERIFY(holder.id() > 0);
    QCOMPARE(
        m_db->value("SELECT measured_length FROM tool_database WHERE id = 9").toDouble(), 20.0);

    holder.setMeasuredLength(21);
    // The holder is the first in its table, so the id given back is 1.
    QCOMPARE(ToolHolderEntry::save(holder), 1);
    QCOMPARE(
        m_db->value("SELECT measured_length FROM tool_database WHERE id = 9").toDouble(), 21.0);

    // With link 0 there is no tool to write. The update still succeeds, and tool 9 keeps the 21
    // from before.
    holder.setToolDbId(0);
    holder.setMeasuredLength(30);
    QVERIFY(ToolHolderEntry::update(holder));
    QCOMPARE(
        m_db->value("SELECT measured_length FROM tool_database WHERE id = 9").toDouble(), 21.0);
}

// A holder number of 0 asks insert() to pick one; another number is stored as given.
void TestToolDb::insertedHolderKeepsItsNumber_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("stored");
    // Controller 1 has holders 1 to 3 by then, so 7 leaves a gap, which is kept.
    QTest::newRow("numbered") << 7 << 7;
    // The highest number of controller 1 is 3, hence 4. Counting all four stored rows and adding
    // one would give 5.
    QTest::newRow("unnumbered follows the stored") << 0 << 4;
}

void TestToolDb::insertedHolderKeepsItsNumber()
{
    QFETCH(int, number);
    // Four holders take the ids 1 to 4, which is why the inserted one is looked up as id 5.
    QVERIFY(m_db->exec({ "INSERT INTO tool_holders (controller_id, holder_no) VALUES (1, 1), "
                         "(1, 2), (1, 3), (2, 1)" }));
    ToolHolderEntry holder;
    holder.setControllerId(1);
    holder.setHolderNo(number);
    const int id = ToolHolderEntry::insert(holder);
    QCOMPARE(id, 5);
    // QTEST compares with the column "stored" of the current data row.
    QTEST(m_db->value("SELECT holder_no FROM tool_holders WHERE id = 5").toInt(), "stored");
}

// Same rule as for tools: a holder whose row is gone is neither updated nor inserted afresh by
// save().
void TestToolDb::holderWritesReportRowlessWrites()
{
    QVERIFY(m_db->exec({ "INSERT INTO tool_holders (controller_id, holder_no) VALUES (1, 1), "
                         "(2, 1), (2, 2)" }));
    ToolHolderEntry holder = ToolHolderEntry::selectByController(1).first();
    // Leaves the local copy with an id that no longer has a row, the state the next two calls
    // need.
    ToolHolderEntry::remove(holder);
    QVERIFY(!ToolHolderEntry::update(holder));
    QCOMPARE(ToolHolderEntry::save(holder), 0);
    QVERIFY(ToolHolderEntry::selectByController(1).isEmpty());

    ToolHolderEntry::deleteByController(2);
    // Controller 1 lost its holder above, so nothing remains once both holders of controller 2 are
    // deleted.
    QVERIFY(ToolHolderEntry::selectAll().isEmpty());
}

namespace {

// Names the call that a data row puts to the test. It passes through the data table as a plain int
// and is switched on in writesReportARefusingTable(); a new value needs a case there and a row in
// the table.
enum Write {
    ToolUpdate,
    ToolDelete,
    ToolDeleteAll,
    HolderInsert,
    HolderUpdate,
    HolderDelete,
    HolderDeleteByController,
    BasketSize,
};

} // namespace

void TestToolDb::writesReportARefusingTable_data()
{
    // The table whose writes are refused, the write, and the rows that stay
    // as they were.
    QTest::addColumn<QString>("refusing");
    QTest::addColumn<int>("write");
    QTest::addColumn<QString>("kept");
    // Where the kept rows are in a table other than the refusing one, the comparison shows that
    // half a write does not remain. Where it is the same table, it confirms that the refusal left
    // the rows alone.
    const QString tools = QStringLiteral("SELECT id, measured_length FROM tool_database");
    const QString holders
        = QStringLiteral("SELECT id, tool_db_id, measured_length FROM tool_holders");
    QTest::newRow("the holders of an updated tool") << "tool_holders" << int(ToolUpdate) << holders;
    // Deleting a tool also has to unlink its holders. When that is refused, the tool itself must
    // still be there.
    QTest::newRow("the holders of a deleted tool") << "tool_holders" << int(ToolDelete) << tools;
    QTest::newRow("the holders of every tool") << "tool_holders" << int(ToolDeleteAll) << tools;
    // The new holder would hand its measured length to tool 1. As the tool table refuses that, the
    // holder must not stay behind either.
    QTest::newRow("the tool of an inserted holder")
        << "tool_database" << int(HolderInsert) << holders;
    QTest::newRow("the tool of an updated holder") << "tool_database" << int(HolderUpdate) << tools;
    QTest::newRow("a deleted holder") << "tool_holders" << int(HolderDelete) << holders;
    QTest::newRow("a controller's holders")
        << "tool_holders" << int(HolderDeleteByController) << holders;
    QTest::newRow("a basket size")
        << "tc_params" << int(BasketSize) << "SELECT basket_size FROM tc_params";
}

// Each write a table refuses reports it, and the rows it must not write
// without that one stay as they were.
void TestToolDb::writesReportARefusingTable()
{
    QFETCH(QString, refusing);
    QFETCH(int, write);
    QFETCH(QString, kept);
    // These rows go in before the triggers exist, as the inserts would be refused afterwards. They
    // are needed too because SQLite triggers fire per affected row: an update or delete that
    // matched nothing would not be refused.
    QVERIFY(m_db->exec({ "INSERT INTO tool_holders (controller_id, holder_no, tool_db_id, "
                         "measured_length) VALUES (1, 1, 1, 40.25)",
        "INSERT INTO tc_params (controller_id, basket_size) VALUES (1, 4)" }));
    // One trigger per kind of write, so the table refuses whichever statement a call uses. The
    // event is part of the trigger's name, which has to be unique.
    for (const char *event : { "INSERT", "UPDATE", "DELETE" }) {
        QVERIFY(m_db->exec({ QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON %2 BEGIN "
                                            "SELECT RAISE(ABORT, 'refused'); END")
                                 .arg(QLatin1String(event), refusing) }));
    }
    // Taken after the setup and before the write, so the comparison at the end covers the tested
    // call alone.
    const QList<QVariantList> before = m_db->rows(kept);
    ToolDbEntry tool = ToolDbEntry::selectByNumber(3).first();
    // The values 41 and 42 differ from the stored 40.25, so a write that slipped through would
    // show in the rows.
    tool.setMeasuredLength(41);
    ToolHolderEntry holder = ToolHolderEntry::selectByController(1).first();
    holder.setMeasuredLength(42);
    // Starts as true so that a write value without a case fails the check below and does not pass
    // unnoticed.
    bool written = true;
    switch (write) {
    case ToolUpdate:
        written = ToolDbEntry::update(tool);
        break;
    case ToolDelete:
        written = ToolDbEntry::deleteById(tool.id());
        break;
    case ToolDeleteAll:
        written = ToolDbEntry::deleteAll();
        break;
    case HolderInsert:
        // Id 0 and a free holder number make this a new holder. It keeps its link to tool 1, which
        // brings the refusing tool table into play.
        holder.setId(0);
        holder.setHolderNo(2);
        written = ToolHolderEntry::insert(holder) != 0;
        break;
    case HolderUpdate:
        written = ToolHolderEntry::update(holder);
        break;
    case HolderDelete:
        written = ToolHolderEntry::deleteById(holder.id());
        break;
    case HolderDeleteByController:
        written = ToolHolderEntry::deleteByController(1);
        break;
    case BasketSize:
        // The arguments are the size and then the controller: 8 would replace the stored 4.
        written = ToolChangeParamsSettings().updateBasketSize(8, 1);
        break;
    }
    QVERIFY(!written);
    QCOMPARE(m_db->rows(kept), before);
}

namespace {

using Getter = std::function<QVariant(const ToolChangeParams &)>;

// Every column but basket_size, as the record reads it; a row whose columns
// hold their position in the table tells a column read into the wrong field.
const QList<QPair<QString, Getter>> &columnGetters()
{
    // Built at the first call and shared from then on. The position matters:
    // toolChangeRowMapsEveryColumn() derives a column's value from it, expects controller_id
    // second and drops the first entry as the id. The last getter turns its flag into an int,
    // since a bool would print as "true" and not as "1".
    static const QList<QPair<QString, Getter>> getters {
        { "id", [](const ToolChangeParams &p) { return QVariant(p.id()); } },
        { "controller_id", [](const ToolChangeParams &p) { return QVariant(p.controllerId()); } },
        { "tc_type", [](const ToolChangeParams &p) { return QVariant(p.tcType()); } },
        { "basket_type", [](const ToolChangeParams &p) { return QVariant(p.basketType()); } },
        { "rotary_axis", [](const ToolChangeParams &p) { return QVariant(p.rotaryAxis()); } },
        { "carousel_x_mpos",
            [](const ToolChangeParams &p) { return QVariant(p.carouselXMpos()); } },
        { "carousel_y_mpos",
            [](const ToolChangeParams &p) { return QVariant(p.carouselYMpos()); } },
        { "carousel_z_mpos",
            [](const ToolChangeParams &p) { return QVariant(p.carouselZMpos()); } },
        { "lin_basket_location",
            [](const ToolChangeParams &p) { return QVariant(p.linBasketLocation()); } },
        { "lin_basket_orientation",
            [](const ToolChangeParams &p) { return QVariant(p.linBasketOrientation()); } },
        { "move_with_tool_offset_x",
            [](const ToolChangeParams &p) { return QVariant(p.moveWithToolOffsetX()); } },
        { "move_with_tool_offset_y",
            [](const ToolChangeParams &p) { return QVariant(p.moveWithToolOffsetY()); } },
        { "move_with_tool_offset_z",
            [](const ToolChangeParams &p) { return QVariant(p.moveWithToolOffsetZ()); } },
        { "move_without_tool_offset_x",
            [](const ToolChangeParams &p) { return QVariant(p.moveWithoutToolOffsetX()); } },
        { "move_without_tool_offset_y",
            [](const ToolChangeParams &p) { return QVariant(p.moveWithoutToolOffsetY()); } },
        { "move_without_tool_offset_z",
            [](const ToolChangeParams &p) { return QVariant(p.moveWithoutToolOffsetZ()); } },
        { "tool_ctrl_output_id",
            [](const ToolChangeParams &p) { return QVariant(p.toolCtrlOutputId()); } },
        { "tool_release_if_rly_on",
            [](const ToolChangeParams &p) { return QVariant(p.toolReleaseIfRlyOn()); } },
        { "need_check_tool_sensors",
            [](const ToolChangeParams &p) { return QVariant(p.needCheckToolSensors()); } },
        { "tool_catch_input_id",
            [](const ToolChangeParams &p) { return QVariant(p.toolCatchInputId()); } },
        { "tool_release_input_id",
            [](const ToolChangeParams &p) { return QVariant(p.toolReleaseInputId()); } },
        { "enable_blow_tool",
            [](const ToolChangeParams &p) { return QVariant(p.enableBlowTool()); } },
        { "blow_tool_output_id",
            [](const ToolChangeParams &p) { return QVariant(p.blowToolOutputId()); } },
        { "blow_tool_if_rly_on",
            [](const ToolChangeParams &p) { return QVariant(p.blowToolIfRlyOn()); } },
        { "enable_brush_control",
            [](const ToolChangeParams &p) { return QVariant(p.enableBrushControl()); } },
        { "brush_ctrl_output_id",
            [](const ToolChangeParams &p) { return QVariant(p.brushCtrlOutputId()); } },
        { "brush_up_if_rly_on",
            [](const ToolChangeParams &p) { return QVariant(p.brushUpIfRlyOn()); } },
        { "brush_up_input_id",
            [](const ToolChangeParams &p) { return QVariant(p.brushUpInputId()); } },
        { "brush_down_input_id",
            [](const ToolChangeParams &p) { return QVariant(p.brushDownInputId()); } },
        { "enable_tool_basket_control",
            [](const ToolChangeParams &p) { return QVariant(p.enableToolBasketControl()); } },
        { "basket_ctrl_output_id",
            [](const ToolChangeParams &p) { return QVariant(p.basketCtrlOutputId()); } },
        { "basket_open_if_rly_on",
            [](const ToolChangeParams &p) { return QVariant(p.basketOpenIfRlyOn()); } },
        { "basket_on_input_id",
            [](const ToolChangeParams &p) { return QVariant(p.basketOnInputId()); } },
        { "basket_off_input_id",
            [](const ToolChangeParams &p) { return QVariant(p.basketOffInputId()); } },
        { "probe_x_mpos", [](const ToolChangeParams &p) { return QVariant(p.probeXMpos()); } },
        { "probe_y_mpos", [](const ToolChangeParams &p) { return QVariant(p.probeYMpos()); } },
        { "probe_z_mpos", [](const ToolChangeParams &p) { return QVariant(p.probeZMpos()); } },
        { "probe_fast_rate",
            [](const ToolChangeParams &p) { return QVariant(p.probeFastRate()); } },
        { "probe_slow_rate",
            [](const ToolChangeParams &p) { return QVariant(p.probeSlowRate()); } },
        { "safe_z_pos", [](const ToolChangeParams &p) { return QVariant(p.safeZPos()); } },
        { "fast_rate_xy", [](const ToolChangeParams &p) { return QVariant(p.fastRateXy()); } },
        { "slow_rate_xy", [](const ToolChangeParams &p) { return QVariant(p.slowRateXy()); } },
        { "fast_rate_z", [](const ToolChangeParams &p) { return QVariant(p.fastRateZ()); } },
        { "slow_rate_z", [](const ToolChangeParams &p) { return QVariant(p.slowRateZ()); } },
        { "spindle_stop_timeout",
            [](const ToolChangeParams &p) { return QVariant(p.spindleStopTimeout()); } },
        { "manualtc_x_mpos",
            [](const ToolChangeParams &p) { return QVariant(p.manualtcXMpos()); } },
        { "manualtc_y_mpos",
            [](const ToolChangeParams &p) { return QVariant(p.manualtcYMpos()); } },
        { "manualtc_z_mpos",
            [](const ToolChangeParams &p) { return QVariant(p.manualtcZMpos()); } },
        { "manualtc_tlo_from_tool_db",
            [](const ToolChangeParams &p) { return QVariant(int(p.manualtcTloFromToolDb())); } },
    };
    return getters;
}

} // namespace

void TestToolDb::toolChangeRowMapsEveryColumn()
{
    QStringList columns;
    QStringList values;
    // Values count up from 10, so id holds 10, controller_id 11 and tc_type 12. Two getters
    // swapped by mistake would each show the other's number.
    for (int i = 0; i < columnGetters().size(); ++i) {
        const QString &name = columnGetters().at(i).first;
        columns << name;
        // Two columns cannot hold such a number: the axis is text, quoted for the SQL, and the
        // tool length flag is read as 0 or 1.
        values << (name == "rotary_axis"              ? "'B'"
                : name == "manualtc_tlo_from_tool_db" ? "1"
                                                      : QString::number(i + 10));
    }
    QVERIFY(m_db->exec({ QStringLiteral("INSERT INTO tc_params (basket_size, %1) VALUES (6, %2)")
                             .arg(columns.join(", "), values.join(", ")) }));
    ToolChangeParamsSettings store;
    // 11 is the controller_id written above, position 1 plus 10.
    const QList<ToolChangeParams> read = store.selectByController(11);
    QCOMPARE(read.size(), 1);
    for (int i = 0; i < columnGetters().size(); ++i) {
        // The quotes belong to the SQL literal and are not part of the stored text.
        const QString expected = QString(values.at(i)).remove(QLatin1Char('\''));
        // Compared as text so that one check serves int, double and string getters; a double of
        // 21.0 prints as 21.
        QCOMPARE(columnGetters().at(i).second(read.first()).toString(), expected);
    }
    // The column holds 6, but this read does not load it. selectBasketSize() is the way to get it.
    QCOMPARE(read.first().basketSize(), 0);

    // Written back as a new row, every column but the id lands in its place.
    ToolChangeParams copy = read.first();
    // With id 0, save() inserts a second row and leaves the first for comparison.
    copy.setId(0);
    // Set by hand because the record read has 0 here; the new row would otherwise differ from the
    // first in basket_size.
    copy.setBasketSize(6);
    const int id = store.save(copy);
    QVERIFY(id > read.first().id());
    // This arg() fills %1 with the columns and leaves %2 for the id, which is put in at each use
    // below. mid(1) skips the id column, the one value that has to differ.
    const QString all = QStringLiteral("SELECT basket_size, %1 FROM tc_params WHERE id = %2")
                            .arg(columns.mid(1).join(", "));
    QCOMPARE(m_db->rows(all.arg(id)), m_db->rows(all.arg(read.first().id())));
}

// Reading gives a basket size of 0, so an update that wrote the record's value would wipe the
// stored one. An insert writes the column, an update leaves it out.
void TestToolDb::basketSizeSurvivesUpdates()
{
    ToolChangeParamsSettings store;
    // The arguments are id, controller and basket size.
    ToolChangeParams record(0, 3, 12);
    record.setTcType(1);
    const int id = store.save(record);
    QVERIFY(id > 0);

    ToolChangeParams loaded = store.selectByController(3).first();
    QCOMPARE(loaded.basketSize(), 0);
    QCOMPARE(loaded.tcType(), 1);
    loaded.setTcType(2);
    // The record carries basket size 0 at this point, yet the 12 in the table must survive.
    QCOMPARE(store.save(loaded), id);
    QCOMPARE(m_db->value("SELECT basket_size FROM tc_params").toInt(), 12);
    QCOMPARE(store.selectBasketSize(3), 12);
    QCOMPARE(store.selectByController(3).first().tcType(), 2);

    // A NULL reads as zero, not as the record's default.
    QVERIFY(m_db->exec({ "UPDATE tc_params SET move_with_tool_offset_y = NULL, "
                         "tool_catch_input_id = NULL, probe_fast_rate = NULL" }));
    const ToolChangeParams nulls = store.selectByController(3).first();
    QCOMPARE(nulls.moveWithToolOffsetY(), 0.0);
    QCOMPARE(nulls.toolCatchInputId(), 0);
    QCOMPARE(nulls.probeFastRate(), 0);
    // A fresh record starts at -100, so the zero read above came from the NULL and not from a
    // field left unset.
    QCOMPARE(ToolChangeParams().moveWithToolOffsetY(), -100.0);
}

void TestToolDb::basketSizeOfSeveralOrNoRows()
{
    ToolChangeParamsSettings store;
    // Without a row for controller 5, the size is not stored anywhere: the call updates and does
    // not create a row.
    store.updateBasketSize(8, 5);
    QCOMPARE(m_db->value("SELECT COUNT(*) FROM tc_params").toInt(), 0);
    QCOMPARE(store.selectBasketSize(5), 0);
    QCOMPARE(ToolChangeParamsSettings::selectRotaryAxis(5), QString());
    QVERIFY(!store.exists(5));

    QVERIFY(m_db->exec({ "INSERT INTO tc_params (controller_id, basket_size, rotary_axis) "
                         "VALUES (5, 4, 'A'), (5, 6, 'B'), (6, 9, 'C')" }));
    QVERIFY(store.exists(5));
    QCOMPARE(store.selectByController(5).size(), 2);
    // With two rows for the controller, the first one counts: 4 and not 6, and likewise axis A
    // below.
    QCOMPARE(store.selectBasketSize(5), 4);
    QCOMPARE(ToolChangeParamsSettings::selectRotaryAxis(5), QStringLiteral("A"));
    // The write, unlike the read, covers both rows of controller 5. Controller 6 keeps its 9.
    store.updateBasketSize(8, 5);
    QCOMPARE(m_db->column("SELECT basket_size FROM tc_params ORDER BY id"),
        (QStringList { "8", "8", "9" }));
    QCOMPARE(store.selectAll().size(), 3);
    store.deleteByController(6);
    QCOMPARE(store.selectAll().size(), 2);
    store.deleteAll();
    QVERIFY(store.selectAll().isEmpty());
}

// update() gives the record's id on success and 0 when no row matched, and save() passes that on.
void TestToolDb::toolChangeUpdateReportsRowlessWrites()
{
    ToolChangeParamsSettings store;
    ToolChangeParams record(7, 1, 0);
    // Id 7 is not 0, so save() takes the update path, finds no row and must not insert one.
    QCOMPARE(store.save(record), 0);
    QCOMPARE(store.update(record), 0);
    QCOMPARE(m_db->value("SELECT COUNT(*) FROM tc_params").toInt(), 0);

    // insert() adds a row although the record already carries an id. Its result replaces the 7, so
    // that update() can find the row.
    record.setId(store.insert(record));
    QVERIFY(record.id() > 0);
    QCOMPARE(store.update(record), record.id());
    store.remove(record);
    QCOMPARE(store.save(record), 0);
}

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestToolDb)
#include "tst_tooldb.moc"
