/*
 * Checks what opening the settings database does to its file: which tables and default rows
 * appear, what an older file keeps, and what is left when a write fails. A typical test prepares a
 * file through TestDatabase with raw SQL, opens it as the program's settings, and then reads the
 * result back with further SQL. The preparing SQL mostly runs while the settings are closed,
 * because the upgrades under test happen during the open. Tests that judge logging create a
 * MessageLog before the open and filter it down to critical messages.
 */
#include "settings/database/embedfile.h"
#include "support/filesizelimit.h"
#include "support/messagelog.h"
#include "testdatabase.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// The order matters here: the lists below are compared with the table names exactly, in order of
// creation.
const QStringList addedTables { "background_tasks", "security", "gamepad_profile", "version",
    "script_vars", "probe_macros", "probe_params", "tool_database", "tool_holders", "tc_params",
    "tc_macros" };
// The template's tables keep their own order; an empty file gets the code's.
const QStringList templateTables = QStringList {
    "controllers", "sqlite_sequence", "work_profile", "executive_node", "macrocalls", "macros"
} + addedTables;
// This differs from templateTables only in that macros and macrocalls are swapped. Both lists hold
// 17 names, which lets a test that cannot know how the file was built compare the count alone.
const QStringList allTables = QStringList {
    "controllers", "sqlite_sequence", "work_profile", "executive_node", "macros", "macrocalls"
} + addedTables;

// Listed in order of id, so a position here is also the row's index in results sorted by id: 1 is
// xy_edge_outside, 8 is search_wpiece_corner.
const QStringList probeMacroNames { "probe_lib", "xy_edge_outside", "corner_outside",
    "cylinder_center_outside", "xy_edge_inside", "corner_inside", "hole_center_inside",
    "cs_rotation", "search_wpiece_corner", "measure_inside_length", "measure_outside_length" };

// Also in order of id. Its size, 10, is the number of default rows expected in tc_macros.
const QStringList toolChangeMacroNames { "tc_vlib", "tc_flib", "manual_tool_change",
    "manual_tool_probe", "manual_remember_workz", "atc_tool_change", "atc_tool_drop",
    "atc_tool_catch", "atc_tool_probe", "set_tool_manual" };

// The columns that must follow gcode_tool_number in executive_node, in this order, both in a new
// file and in an upgraded one.
const QStringList addedNodeColumns { "x_axis", "y_axis", "vertical_axis", "min_spindle_rpm",
    "max_spindle_rpm", "min_laser_pwr", "max_laser_pwr" };

// Picks the critical messages out of the log and strips their prefix, so tests compare the bare
// text. An empty result is how the tests state that an open went without errors.
QStringList criticals(const support::MessageLog &log)
{
    QStringList found;
    for (const QString &message : log.messages()) {
        // The prefix is 10 characters long including its trailing space, hence mid(10) below.
        if (message.startsWith(QLatin1String("critical: ")))
            found << message.mid(10);
    }
    return found;
}

// The name goes into the SQL text unquoted, so this suits plain identifiers only. A name with a
// space, such as the one in the wipe test, has to be quoted by the caller in its own query.
int count(const TestDatabase &db, const QString &table)
{
    return db.value(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
}

// Table names in their order of creation.
QStringList tableNames(const TestDatabase &db)
{
    // sqlite_sequence is listed too. SQLite creates it itself along with the first AUTOINCREMENT
    // table, which is why the expected lists have it right after controllers.
    return db.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
}

} // namespace

// QtTest runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. Every test builds its own TestDatabase, so none depends on the order in
// which they run.
class TestSettingsBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstStartGivesTheDefaultContent();
    void emptyFileGetsAllButTheTemplateMacros();
    void secondStartChangesNothing();
    void olderFileKeepsEveryRow();
    void emptyProbeMacrosGetTheirScripts();
    void emptyToolChangeMacrosGetTheirScripts();
    void tableNamedInOtherCaseGetsNoDefaults_data();
    void tableNamedInOtherCaseGetsNoDefaults();
    void pathsResolve_data();
    void pathsResolve();
    void unopenablePathGivesNullAndFreesTheName();
    void failedTemplateWriteLeavesNoBrokenFile();
    void upgradeCutOffLeavesTheFileAsItWas();
    void failedStatementLogsFourLinesAndKeepsItsError();
    void wipeEmptiesEveryTableAndResetsCounters();
    void deletingAControllerLeavesItsRows();
};

// Nothing is prepared here, so the open has to produce the file itself. The test then fixes the
// complete default content: tables, added columns, macros, parameter sets and id counters.
void TestSettingsBase::firstStartGivesTheDefaultContent()
{
    TestDatabase db;
    support::MessageLog log;
    QVERIFY(db.open());
    QCOMPARE(criticals(log), QStringList());
    QVERIFY(QFile::exists(db.path()));

    QCOMPARE(tableNames(db), templateTables);
    const QStringList nodeColumns = db.columnNames(QStringLiteral("executive_node"));
    // If gcode_tool_number were missing, indexOf would give -1 and mid(0) would return all the
    // columns, so the comparison would still fail.
    QCOMPARE(nodeColumns.mid(nodeColumns.indexOf(QLatin1String("gcode_tool_number")) + 1),
        addedNodeColumns);
    QCOMPARE(db.columnNames(QStringLiteral("probe_macros")).last(), QStringLiteral("hot_key"));

    // These four macros come with the template. A file built by code alone has none, as the next
    // test shows.
    QCOMPARE(count(db, QStringLiteral("macros")), 4);
    QCOMPARE(db.rows(QStringLiteral("SELECT mprop_change_password FROM security")),
        QList<QVariantList>({ { "" } }));
    QCOMPARE(
        db.column(QStringLiteral("SELECT name FROM probe_macros ORDER BY id")), probeMacroNames);
    // Each number names a row of probe_params. The three outside macros share set 1 and the three
    // inside ones share set 2, while the two measuring macros share set 5. probe_lib has 0, which
    // matches no set, since their ids run from 1 to 5.
    QCOMPARE(db.column(QStringLiteral("SELECT params_id FROM probe_macros ORDER BY id")),
        QStringList({ "0", "1", "1", "1", "2", "2", "2", "3", "4", "5", "5" }));
    QCOMPARE(
        db.value(QStringLiteral("SELECT count(*) FROM probe_macros WHERE hot_key IS NULL")).toInt(),
        11);
    QCOMPARE(
        db.column(QStringLiteral("SELECT name FROM tc_macros ORDER BY id")), toolChangeMacroNames);

    // Every parameter set, column by column; NULL where the set names none.
    const QString columns = QStringLiteral(
        "id, search_dist, second_point_offset, size_x, size_y, tool_diam, xy_fast_rate, "
        "z_fast_rate, search_rate, slow_rate, offset, safe_z, is_machine_safe_z, pause, "
        "zero_xy_after, zero_z_after, edge_offset, cs_rotate_enable, center_x, center_y, "
        "test_mode, first_edge_start_point_dx, first_edge_start_point_dy, "
        "second_edge_start_point_dx, second_edge_start_point_dy, select_rotation_edge");
    // Each row is flattened into one line of text, so a failed comparison shows the whole set at
    // once. The query names its columns, so the order of values does not depend on the table's own
    // layout.
    QStringList sets;
    for (const QVariantList &row :
        db.rows(QStringLiteral("SELECT %1 FROM probe_params ORDER BY id").arg(columns))) {
        QStringList values;
        // NULL becomes "-" to keep it apart from 0. Set 1 starts "1 - - 100 100": search_dist and
        // second_point_offset are NULL, and size_x and size_y are 100.
        for (const QVariant &value : row)
            values << (value.isNull() ? QStringLiteral("-") : value.toString());
        sets << values.join(QLatin1Char(' '));
    }
    QCOMPARE(sets,
        QStringList({
            "1 - - 100 100 6 8000 2000 500 10 1 0 1 0 1 0 0 - - - - - - - - -",
            "2 - - 100 100 6 8000 2000 500 10 1 0 1 0 1 0 5 - - - - - - - - -",
            "3 100 100 - - 6 8000 2000 500 10 1 0 1 0 - - - 1 0 0 - - - - - -",
            "4 100 100 - - 6 8000 2000 500 10 1 0 1 0 1 0 20 0 0 0 0 -30 30 30 -30 1",
            "5 - - 100 100 6 8000 2000 500 10 1 0 1 0 - - - - - - - - - - - -",
        }));

    // Scripts carry what the probe form and the tool-change panel rely on.
    const QStringList probeScripts
        = db.column(QStringLiteral("SELECT script FROM probe_macros ORDER BY id"));
    // The rows are sorted by id, so index 1 is xy_edge_outside and index 8 below is
    // search_wpiece_corner.
    QVERIFY(probeScripts.at(1).contains(QLatin1String("include \"probe_lib\"")));
    QVERIFY(probeScripts.at(1).contains(QLatin1String("\"probe_outside_res\"")));
    QVERIFY(probeScripts.at(8).contains(QLatin1String("\"probe_search_corner_res\"")));
    QVERIFY(db.value(QStringLiteral("SELECT script FROM tc_macros WHERE name = 'set_tool_manual'"))
                .toString()
                .contains(QLatin1String("%USER_SELECTED_TOOL")));

    // sqlite_sequence holds the highest id given out so far. With 4 stored for macros, the next
    // insert must get 5; a lost counter or a wrong one would show up in the id read back below.
    QCOMPARE(db.value(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'macros'")),
        QVariant(4));
    QVERIFY(db.exec({ QStringLiteral("INSERT INTO macros (name) VALUES ('next')") }));
    QCOMPARE(db.value(QStringLiteral("SELECT id FROM macros WHERE name = 'next'")), QVariant(5));
    // The version table is created but gets no row.
    QCOMPARE(count(db, QStringLiteral("version")), 0);
}

// A file that exists but holds zero bytes is a valid empty database to SQLite. The template is not
// used for it, so macros stays empty, while the tables that code creates still receive their
// default rows.
void TestSettingsBase::emptyFileGetsAllButTheTemplateMacros()
{
    TestDatabase db;
    QFile file(db.path());
    // Opening for writing and closing again is enough to leave a file of zero bytes.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    support::MessageLog log;
    QVERIFY(db.open());
    QCOMPARE(criticals(log), QStringList());
    QCOMPARE(tableNames(db), allTables);
    QCOMPARE(count(db, QStringLiteral("macros")), 0);
    QCOMPARE(count(db, QStringLiteral("security")), 1);
    QCOMPARE(count(db, QStringLiteral("probe_macros")), 11);
    QCOMPARE(count(db, QStringLiteral("probe_params")), 5);
    QCOMPARE(count(db, QStringLiteral("tc_macros")), 10);
}

// Default rows belong to the creation of a table, not to finding it empty. Probe macros deleted
// between two starts therefore stay deleted, and the other defaults are not inserted twice.
void TestSettingsBase::secondStartChangesNothing()
{
    TestDatabase db;
    QVERIFY(db.open());
    QVERIFY(db.exec({ QStringLiteral("DELETE FROM probe_macros") }));
    db.close();

    support::MessageLog log;
    QVERIFY(db.open());
    QCOMPARE(criticals(log), QStringList());
    QCOMPARE(count(db, QStringLiteral("probe_macros")), 0);
    QCOMPARE(count(db, QStringLiteral("macros")), 4);
    QCOMPARE(count(db, QStringLiteral("security")), 1);
    QCOMPARE(count(db, QStringLiteral("tc_macros")), 10);
}

// A start replaces the script of a default probe macro only while it still equals the empty body
// once shipped for it. The test puts the empty bodies into a file, edits one of them, and compares
// the result of the next start with the scripts of a fresh database.
void TestSettingsBase::emptyProbeMacrosGetTheirScripts()
{
    TestDatabase fresh;
    QVERIFY(fresh.open(QStringLiteral("fresh.db")));
    // The file name is passed again because the reference lives in fresh.db, not in the file the
    // helper reads by default.
    const QList<QVariantList> realScripts = fresh.rows(
        QStringLiteral("SELECT uuid, script FROM probe_macros ORDER BY id"), "fresh.db");
    QCOMPARE(realScripts.size(), 11);

    // A file made while the default probe macros were empty bodies.
    QFile emptyBodies(QStringLiteral(":/scripts/probe_macros_empty.txt"));
    QVERIFY(emptyBodies.open(QIODevice::ReadOnly | QIODevice::Text));
    // Without its sqlite_sequence row the table's AUTOINCREMENT counts from 1 again, so the rows
    // inserted below can take the ids they have in a fresh file.
    QStringList statements { QStringLiteral("DELETE FROM probe_macros"),
        QStringLiteral("DELETE FROM sqlite_sequence WHERE name = 'probe_macros'") };
    // The resource holds several statements divided by a marker. Only the inserts into
    // probe_macros are kept; other pieces, including blank ones, are dropped. Trimming comes first
    // because line breaks around the marker would defeat the prefix test.
    for (const QString &piece :
        QString::fromUtf8(emptyBodies.readAll()).split(QStringLiteral("__macro_splitter__"))) {
        if (piece.trimmed().startsWith(QLatin1String("INSERT INTO \"probe_macros\"")))
            statements << piece.trimmed();
    }
    TestDatabase db;
    QVERIFY(db.open());
    db.close();
    // The settings are closed at this point, so the old bodies are in place before the next start
    // looks at them.
    QVERIFY(db.exec(statements));
    const QString emptyLib
        = db.value(QStringLiteral("SELECT script FROM probe_macros WHERE name = 'probe_lib'"))
              .toString();
    // Confirms that the fixture really took effect. If the file still held the full scripts, the
    // comparison further down would pass without any replacement having happened.
    QVERIFY(emptyLib.contains(QLatin1String("function probe_surface(distance, rate) {\n}")));
    // The operator edited one of them, and only in one character.
    QVERIFY(db.exec({ QStringLiteral("UPDATE probe_macros SET script = script || ' ' "
                                     "WHERE name = 'corner_inside'") }));
    // Read back rather than built here, so the later comparison uses exactly what the database
    // stored, added space included.
    const QString edited
        = db.value(QStringLiteral("SELECT script FROM probe_macros WHERE name = 'corner_inside'"))
              .toString();

    support::MessageLog log;
    QVERIFY(db.open());
    QCOMPARE(criticals(log), QStringList());
    const QList<QVariantList> scripts
        = db.rows(QStringLiteral("SELECT uuid, script, name FROM probe_macros ORDER BY id"));
    QCOMPARE(scripts.size(), 11);
    // Rows are matched by position in id order. The uuid must agree for all of them, edited or
    // not, so a replacement may change the script but not the identity of the macro.
    for (int i = 0; i < scripts.size(); ++i) {
        const QString name = scripts.at(i).at(2).toString();
        QCOMPARE(scripts.at(i).at(0), realScripts.at(i).at(0));
        if (name == QLatin1String("corner_inside"))
            QCOMPARE(scripts.at(i).at(1).toString(), edited);
        else
            QCOMPARE(scripts.at(i).at(1).toString(), realScripts.at(i).at(1).toString());
    }

    // A second start finds nothing left to replace.
    db.close();
    // A script that is not the old empty body counts as the operator's own, even in a row that was
    // replaced at the start before.
    QVERIFY(db.exec({ QStringLiteral("UPDATE probe_macros SET script = 'mine' "
                                     "WHERE name = 'probe_lib'") }));
    QVERIFY(db.open());
    QCOMPARE(db.value(QStringLiteral("SELECT script FROM probe_macros WHERE name = 'probe_lib'")),
        QVariant(QStringLiteral("mine")));
}

// The same rule for tc_macros: untouched empty bodies are replaced, an edited one stays. Here rows
// are identified by name instead of uuid.
void TestSettingsBase::emptyToolChangeMacrosGetTheirScripts()
{
    TestDatabase fresh;
    QVERIFY(fresh.open(QStringLiteral("fresh.db")));
    const QList<QVariantList> realScripts
        = fresh.rows(QStringLiteral("SELECT name, script FROM tc_macros ORDER BY id"), "fresh.db");
    QCOMPARE(realScripts.size(), toolChangeMacroNames.size());

    // A file made while the default tool-change macros were empty bodies.
    QFile emptyBodies(QStringLiteral(":/scripts/tool_chnage_macros_empty.txt"));
    QVERIFY(emptyBodies.open(QIODevice::ReadOnly | QIODevice::Text));
    // No id counter is reset here. The comparison below uses the order of ids, not their values,
    // so it does not matter where the new rows start counting.
    QStringList statements { QStringLiteral("DELETE FROM tc_macros") };
    // Unlike the probe macro resource, all pieces are run as they are, without filtering by
    // statement.
    for (const QString &piece :
        QString::fromUtf8(emptyBodies.readAll()).split(QStringLiteral("__macro_splitter__")))
        statements << piece.trimmed();
    TestDatabase db;
    QVERIFY(db.open());
    db.close();
    QVERIFY(db.exec(statements));
    // Makes sure that an empty body is in place before the start that should replace it.
    QVERIFY(db.value(QStringLiteral("SELECT script FROM tc_macros WHERE name = 'tc_flib'"))
                .toString()
                .contains(QLatin1String("function tool_catch() {\n}")));
    // The operator edited one of them.
    QVERIFY(db.exec({ QStringLiteral("UPDATE tc_macros SET script = script || ' ' "
                                     "WHERE name = 'atc_tool_drop'") }));
    const QString edited
        = db.value(QStringLiteral("SELECT script FROM tc_macros WHERE name = 'atc_tool_drop'"))
              .toString();

    support::MessageLog log;
    QVERIFY(db.open());
    QCOMPARE(criticals(log), QStringList());
    const QList<QVariantList> scripts
        = db.rows(QStringLiteral("SELECT name, script FROM tc_macros ORDER BY id"));
    QCOMPARE(scripts.size(), realScripts.size());
    for (int i = 0; i < scripts.size(); ++i) {
        const QString name = scripts.at(i).at(0).toString();
        QCOMPARE(name, realScripts.at(i).at(0).toString());
        const QString expected
            = name == QLatin1String("atc_tool_drop") ? edited : realScripts.at(i).at(1).toString();
        QCOMPARE(scripts.at(i).at(1).toString(), expected);
    }
}

// The fixture has three tables in an older layout: macros and probe_macros lack hot_key, and
// executive_node ends at gcode_tool_number. Opening has to add the columns and the other tables
// without changing an existing value.
void TestSettingsBase::olderFileKeepsEveryRow()
{
    TestDatabase db;
    QVERIFY(db.exec({
        QStringLiteral("CREATE TABLE macros (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "controller_id INTEGER, uuid VARCHAR(40), name VARCHAR(255), "
                       "\"index\" INTEGER, description VARCHAR(255), script TEXT, "
                       "hidden INTEGER, show INTEGER)"),
        QStringLiteral("CREATE TABLE probe_macros (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "uuid VARCHAR(40), name VARCHAR(255), description VARCHAR(255), "
                       "script TEXT, params_id int)"),
        QStringLiteral("CREATE TABLE executive_node (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "controller_id INTEGER, name VARCHAR(255), tool_type INTEGER, "
                       "gcode_tool_number INTEGER)"),
        QStringLiteral("INSERT INTO macros (controller_id, uuid, name, script) VALUES "
                       "(1, '{a}', 'shop macro', 'G0 X1;'), (2, '{b}', 'second', 'M3')"),
        QStringLiteral("INSERT INTO probe_macros (uuid, name, script, params_id) VALUES "
                       "('{c}', 'my probe', 'probe();', 7)"),
        QStringLiteral("INSERT INTO executive_node (controller_id, name, tool_type) VALUES "
                       "(1, 'head', 1), (1, 'laser', 2)"),
    }));

    support::MessageLog log;
    QVERIFY(db.open());
    QCOMPARE(criticals(log), QStringList());

    // Ids, texts and controller ids come back as inserted, and the added hot_key is NULL for rows
    // that were there before.
    QCOMPARE(db.rows(QStringLiteral("SELECT id, controller_id, uuid, name, script, hot_key "
                                    "FROM macros ORDER BY id")),
        QList<QVariantList>({ { 1, 1, "{a}", "shop macro", "G0 X1;", QVariant() },
            { 2, 2, "{b}", "second", "M3", QVariant() } }));
    // Only the row with id 1 is examined, the one the fixture inserted. Whether other rows joined
    // it is left open.
    QCOMPARE(db.rows(QStringLiteral("SELECT uuid, name, script, params_id, hot_key FROM "
                                    "probe_macros WHERE id = 1")),
        QList<QVariantList>({ { "{c}", "my probe", "probe();", 7, QVariant() } }));
    // Existing rows take the defaults of the added columns: 0 to 24000 for the spindle and 0 to
    // 1000 for the laser, whatever their tool_type. x_axis has no default and reads as NULL.
    QCOMPARE(
        db.rows(QStringLiteral("SELECT name, x_axis, min_spindle_rpm, max_spindle_rpm, "
                               "min_laser_pwr, max_laser_pwr FROM executive_node ORDER BY id")),
        QList<QVariantList>({ { "head", QVariant(), 0, 24000, 0, 1000 },
            { "laser", QVariant(), 0, 24000, 0, 1000 } }));
    // The fixture's table has five columns, so the added ones start at index 5.
    QCOMPARE(db.columnNames(QStringLiteral("executive_node")).mid(5), addedNodeColumns);
}

// The fixture column is the text after CREATE TABLE, and defaults names the table that must stay
// empty. These can differ: a clash on Probe_Params is judged by probe_macros, which must then get
// no rows either.
void TestSettingsBase::tableNamedInOtherCaseGetsNoDefaults_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("defaults");

    QTest::newRow("Security") << "Security (id INTEGER PRIMARY KEY, mprop_change_password TEXT)"
                              << "security";
    QTest::newRow("Probe_Params") << "Probe_Params (id INTEGER PRIMARY KEY, size_x REAL)"
                                  << "probe_macros";
    QTest::newRow("TC_MACROS") << "TC_MACROS (id INTEGER PRIMARY KEY, uuid VARCHAR(40), "
                                  "name VARCHAR(255), description VARCHAR(255), script TEXT)"
                               << "tc_macros";
}

// SQLite ignores case in table names, so a table called Security makes the creation of security
// fail. The open still succeeds but leaves out the defaults that belong to that table.
void TestSettingsBase::tableNamedInOtherCaseGetsNoDefaults()
{
    QFETCH(QString, fixture);
    QFETCH(QString, defaults);

    TestDatabase db;
    QVERIFY(db.exec({ QStringLiteral("CREATE TABLE ") + fixture }));
    // The second round shows that a later start meets the same clash and ends the same way. The
    // log is made anew in each round, so the first round's messages are not counted again.
    for (int start = 0; start < 2; ++start) {
        support::MessageLog log;
        // One failed statement accounts for four critical lines, so a count of 4 means that
        // exactly one statement failed.
        QVERIFY(db.open());
        // The failing CREATE is logged, and nothing more is attempted.
        QCOMPARE(criticals(log).size(), 4);
        QVERIFY(criticals(log).first().contains(QLatin1String("already exists")));
        QCOMPARE(count(db, defaults), 0);
        db.close();
    }
}

// The "@" stands for the test folder. The folder is known only while the test runs, so the test
// puts it in.
void TestSettingsBase::pathsResolve_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain name") << "config.db"
                                << "config.db";
    QTest::newRow("relative with dots") << "sub/./../other.db"
                                        << "other.db";
    QTest::newRow("absolute with dots") << "@/sub/../abs.db"
                                        << "abs.db";
}

// A relative name must land in the folder of the test database, and dots in any path must be
// resolved before the file is created.
void TestSettingsBase::pathsResolve()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);

    TestDatabase db;
    // The folder sub really exists, so the paths that pass through it and back out again are valid
    // on disk too.
    QVERIFY(QDir(db.path(QString())).mkdir(QStringLiteral("sub")));
    given.replace(QLatin1Char('@'), db.path(QString()));
    // The working directory is never where a relative path lands.
    const QString working = QDir::currentPath();
    // Checked before the open as well, so that a file left in the working directory by something
    // else is not mistaken for one this open created.
    QVERIFY(!QFile::exists(working + QLatin1Char('/') + expected));

    QVERIFY(db.open(given));
    QVERIFY(QFile::exists(db.path(expected)));
    QVERIFY(!QFile::exists(working + QLatin1Char('/') + expected));
    // Four macros show that the file at the resolved path was filled from the template, not merely
    // created.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM macros"), expected).toInt(), 4);
}

// A failed open must also remove its connection from Qt's list, since the next open registers one
// under the same name, "main".
void TestSettingsBase::unopenablePathGivesNullAndFreesTheName()
{
    TestDatabase db;
    // The parent folders do not exist, and SQLite does not create folders, so the open cannot
    // succeed.
    QVERIFY(!db.open(QStringLiteral("missing/folder/config.db")));
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("main")));
    QVERIFY(db.open());
    QVERIFY(QSqlDatabase::contains(QStringLiteral("main")));
    db.close();
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("main")));
}

// A file-size limit makes the template write fail part-way, as a full disk
// would. One byte short of the template, it still leaves room for the
// smaller database built in its place.
void TestSettingsBase::failedTemplateWriteLeavesNoBrokenFile()
{
    TestDatabase db;
    // Declared outside the block so that the result can be checked after the limit has been
    // lifted.
    bool opened = false;
    {
        // The limit lasts as long as this object, so the block confines it to the open. The reads
        // and the second open below run without it.
        const support::FileSizeLimit limit(config().size() - 1);
        QVERIFY(limit.isActive());
        opened = db.open();
    }
    QVERIFY(opened);
    db.close();

    // Whatever stands there now is a sound database with every table.
    QCOMPARE(db.value(QStringLiteral("PRAGMA integrity_check")), QVariant("ok"));
    QVERIFY(db.open());
    // Only the number is compared, because the order of the tables depends on whether the template
    // or the code built the file.
    QCOMPARE(tableNames(db).size(), allTables.size());
    QCOMPARE(count(db, QStringLiteral("probe_macros")), 11);
}

// Tables written without their default rows would never get them later, so
// an upgrade that cannot be written in full writes nothing.
void TestSettingsBase::upgradeCutOffLeavesTheFileAsItWas()
{
    TestDatabase db;
    // An empty file takes the template out of play, so all the tables have to be written by the
    // upgrade itself.
    QFile file(db.path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    {
        support::MessageLog log;
        // 16 * 1024 is 16384 bytes, or four pages at SQLite's usual page size of 4096. Each table
        // needs at least one page of its own, so 17 tables cannot fit and the write has to fail.
        const support::FileSizeLimit limit(16 * 1024);
        QVERIFY(limit.isActive());
        QVERIFY(!db.open());
        const QStringList lines = criticals(log);
        QVERIFY(!lines.isEmpty());
        // Earlier lines may report the failure in detail; the last one has to say that the upgrade
        // as a whole was dropped.
        QVERIFY2(lines.last().contains(QLatin1String("was not written")), qPrintable(lines.last()));
    }
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("main")));
    // The file was zero bytes long before, so this size means that not even a part of the upgrade
    // stayed behind.
    QCOMPARE(QFileInfo(db.path()).size(), 0);

    // With the limit gone, the same file upgrades in full. The row counts matter most: a table
    // left over from the failed attempt would have kept its defaults from being inserted.
    QVERIFY(db.open());
    QCOMPARE(tableNames(db), allTables);
    QCOMPARE(count(db, QStringLiteral("security")), 1);
    QCOMPARE(count(db, QStringLiteral("probe_macros")), 11);
    QCOMPARE(count(db, QStringLiteral("tc_macros")), 10);
}

// Fixes the exact shape of the error report and how long lastError() stays set. The tests that
// count four critical lines per failure rely on this shape.
void TestSettingsBase::failedStatementLogsFourLinesAndKeepsItsError()
{
    TestDatabase db;
    QVERIFY(db.open());
    SettingsBase *base = db.database();

    support::MessageLog log;
    // The caller owns the returned query, hence the unique_ptr. A statement that fails still
    // yields a query object, one on which next() is false, so callers can loop over it without a
    // separate check.
    std::unique_ptr<QSqlQuery> query(base->executeSelect(QStringLiteral("SELEC id FROM macros")));
    QVERIFY(!query->next());
    const QStringList lines = criticals(log);
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.at(0).startsWith(QLatin1String("SettingsBase::executeQuery:  \"")),
        qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), QStringLiteral("Query text: \"SELEC id FROM macros\""));
    QVERIFY2(
        lines.at(2).startsWith(QLatin1String("SQLite error: \"near")), qPrintable(lines.at(2)));
    // 1 is SQLite's general error code, which a syntax error produces. The quotation marks in
    // these lines belong to the logged text.
    QCOMPARE(lines.at(3), QStringLiteral("Error code: \"1\""));
    QVERIFY(base->lastError().isValid());

    // A failed insert returns 0, which cannot be confused with a generated id, since those start
    // at 1. A failed command returns false.
    QCOMPARE(base->executeInsert(QStringLiteral("INSERT INTO nowhere (x) VALUES (1)")), 0);
    QVERIFY(!base->executeCommand(QStringLiteral("DELETE FROM nowhere")));

    // The next statement that succeeds clears it.
    log.clear();
    // The name contains non-ASCII letters, so finding id 1 also shows that a bound value matches
    // text stored by the template.
    query.reset(base->executeSelect(QStringLiteral("SELECT id FROM macros WHERE name = :name"),
        { { QStringLiteral(":name"), QStringLiteral("ПРМ.ВЫБ") } }));
    QVERIFY(query->next());
    QCOMPARE(query->value(0), QVariant(1));
    QVERIFY(!base->lastError().isValid());
    QCOMPARE(criticals(log), QStringList());
}

// Opening with false as the second argument empties the tables but keeps them. The added table has
// a space in its name and is unknown to the program, so the wipe has to take names from the
// database and quote them.
void TestSettingsBase::wipeEmptiesEveryTableAndResetsCounters()
{
    TestDatabase db;
    QVERIFY(db.open());
    QVERIFY(db.exec({ QStringLiteral("INSERT INTO controllers (board_serial) VALUES ('a'), ('b')"),
        QStringLiteral("CREATE TABLE \"extra table\" (x)"),
        QStringLiteral("INSERT INTO \"extra table\" VALUES (1)") }));
    db.close();

    QVERIFY(db.open(QStringLiteral("config.db"), false));
    db.close();
    const QStringList tables = tableNames(db);
    for (const QString &table : tables) {
        // sqlite_sequence is left out because its rows survive the wipe with their counters set to
        // 0, as the two checks after the loop show.
        if (table != QLatin1String("sqlite_sequence"))
            QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)).toInt(), 0);
    }
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM sqlite_sequence WHERE seq <> 0")),
        QVariant(0));
    QVERIFY(count(db, QStringLiteral("sqlite_sequence")) > 0);
    // The template's four macros would otherwise make this id 5; 1 proves that the counter starts
    // over.
    QVERIFY(db.exec({ QStringLiteral("INSERT INTO macros (name) VALUES ('first')") }));
    QCOMPARE(db.value(QStringLiteral("SELECT id FROM macros")), QVariant(1));
}

// Deleting a controller does not cascade: rows in other tables that carry its controller_id
// remain.
void TestSettingsBase::deletingAControllerLeavesItsRows()
{
    TestDatabase db;
    QVERIFY(db.open());
    SettingsBase *base = db.database();
    const int id = base->executeInsert(
        QStringLiteral("INSERT INTO controllers (board_serial) VALUES (:key)"),
        { { QStringLiteral(":key"), QStringLiteral("board_1") } });
    QVERIFY(id > 0);
    // A table name cannot be a bound parameter in SQL, so it is written into the text, while the
    // id is bound.
    for (const char *table : { "macros", "macrocalls", "background_tasks", "executive_node" })
        QVERIFY(base->executeInsert(
                    QStringLiteral("INSERT INTO %1 (controller_id) VALUES (:id)").arg(table),
                    { { QStringLiteral(":id"), id } })
            > 0);
    QVERIFY(base->executeCommand(QStringLiteral("DELETE FROM controllers WHERE id = :id"),
        { { QStringLiteral(":id"), id } }));
    // Counting by the deleted controller's id shows that the rows kept their reference; it was not
    // set to NULL.
    for (const char *table : { "macros", "macrocalls", "background_tasks", "executive_node" })
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM %1 WHERE controller_id = %2")
                              .arg(table)
                              .arg(id))
                     .toInt(),
            1);
}

QTEST_GUILESS_MAIN(TestSettingsBase)
#include "tst_settingsbase.moc"
