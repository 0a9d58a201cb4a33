/*
 * Tests the storage of macros, probe macros, tool change macros and probe parameters, plus a
 * counter kept in a settings file. The tests build macros or insert rows by SQL, pass them through
 * the store and compare both sides. A macro has two identities throughout: id() is its uuid and
 * baseId() its row number. The expected values pin which columns a later save or reload changes
 * and which it leaves alone.
 */
#include "settings/database/macrossettings.h"
#include "settings/records/macroaction.h"
#include "support/messagelog.h"
#include "testdatabase.h"

#include <QtTest>

namespace {

const QUuid uuid = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));

// Gives an object that the caller owns. Controller 0 makes the macro common. Hidden is true and
// shown false, so a mix-up of the two columns would be noticed.
MacroAction *newMacro(int controllerId)
{
    return new MacroAction(uuid, 0, 4, QStringLiteral("O'Neil"), QStringLiteral("d"),
        QStringLiteral("$.send('G0')"), true, controllerId == 0, false, controllerId,
        QKeySequence(QStringLiteral("Ctrl+F5")));
}

// The names of all 25 value columns; id is left out. The tests split the text at a comma and one
// blank, so the spacing matters.
const QString probeColumns = QStringLiteral(
    "search_dist, second_point_offset, size_x, size_y, tool_diam, xy_fast_rate, z_fast_rate, "
    "search_rate, slow_rate, offset, safe_z, is_machine_safe_z, pause, zero_xy_after, "
    "zero_z_after, edge_offset, cs_rotate_enable, center_x, center_y, first_edge_start_point_dx, "
    "first_edge_start_point_dy, second_edge_start_point_dx, second_edge_start_point_dy, "
    "test_mode, select_rotation_edge");

} // namespace

class TestMacrosSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void ownerIsTheCallersOrNone_data();
    void ownerIsTheCallersOrNone();
    void updateFindsTheRowByUuid();
    void reloadTakesBackTheStoredTexts();
    void probeAndToolChangeMacrosAreNumbered();
    void probeMacroKeepsItsRowId();
    void nextMacroIndexLivesUnderTheWorkingDirectory();

    void probeParamsReadAllNames();
    void probeParamColumnMustBeAValueName_data();
    void probeParamColumnMustBeAValueName();
    void probeParamsCopyKeepsEveryValue();

private:
    std::unique_ptr<TestDatabase> m_db;
};

void TestMacrosSettings::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->open());
    // The tables are emptied because the tests count rows and insert fixed ids, which rows already
    // present after open() would upset.
    QVERIFY(m_db->exec(
        { QStringLiteral("DELETE FROM macros"), QStringLiteral("DELETE FROM probe_params"),
            QStringLiteral("DELETE FROM probe_macros"), QStringLiteral("DELETE FROM tc_macros") }));
}

void TestMacrosSettings::cleanup() { m_db.reset(); }

// As with ownership in general here, the macro's own controller just says common or not: a macro
// of controller 3 saved by controller 7 is stored under 7.
void TestMacrosSettings::ownerIsTheCallersOrNone_data()
{
    QTest::addColumn<int>("macroController");
    QTest::addColumn<QVariant>("storedController");
    QTest::addColumn<bool>("common");
    QTest::addColumn<int>("loadedController");
    QTest::newRow("common macro stores NULL") << 0 << QVariant() << true << 0;
    QTest::newRow("controller's macro stores the caller's") << 3 << QVariant(7) << false << 7;
}

void TestMacrosSettings::ownerIsTheCallersOrNone()
{
    QFETCH(int, macroController);
    QFETCH(QVariant, storedController);
    QFETCH(bool, common);
    QFETCH(int, loadedController);
    QVERIFY(m_db->exec({ QStringLiteral("INSERT INTO controllers (id) VALUES (7)") }));
    const std::unique_ptr<MacroAction> macro(newMacro(macroController));
    const int id = MacrosSettings().saveMacro(macro.get(), 7);
    QVERIFY(id > 0);
    // The new row number is both returned and written into the macro.
    QCOMPARE(macro->baseId(), id);
    QCOMPARE(m_db->value(QStringLiteral("SELECT controller_id FROM macros")), storedController);
    QCOMPARE(m_db->value(QStringLiteral("SELECT hot_key FROM macros")).toString(),
        QStringLiteral("Ctrl+F5"));

    const auto loaded = MacrosSettings().loadMacros();
    QCOMPARE(int(loaded.size()), 1);
    const MacroAction &back = *loaded.front();
    QCOMPARE(back.isCommon(), common);
    QCOMPARE(back.controllerId(), loadedController);
    QCOMPARE(back.id(), uuid);
    QCOMPARE(back.baseId(), id);
    QCOMPARE(back.name(), QStringLiteral("O'Neil"));
    QCOMPARE(back.isHidden(), true);
    QCOMPARE(back.isShown(), false);
    QCOMPARE(back.keySequence(), QKeySequence(QStringLiteral("Ctrl+F5")));
}

// The first save stores owner 7. The second comes from controller 9 and returns the same row: name
// and hot key change, while the owner stays 7.
void TestMacrosSettings::updateFindsTheRowByUuid()
{
    QVERIFY(m_db->exec({ QStringLiteral("INSERT INTO controllers (id) VALUES (7), (9)") }));
    const std::unique_ptr<MacroAction> macro(newMacro(3));
    const int id = MacrosSettings().saveMacro(macro.get(), 7);
    macro->setName(QStringLiteral("renamed"));
    macro->setKeySequence(QKeySequence());
    QCOMPARE(MacrosSettings().saveMacro(macro.get(), 9), id);
    QCOMPARE(m_db->rows(QStringLiteral("SELECT id, controller_id, name, hot_key FROM macros")),
        (QList<QVariantList> { { id, 7, QStringLiteral("renamed"), QString() } }));
    MacrosSettings().removeMacro(id);
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM macros")).toInt(), 0);
}

// The name and the shown flag return to their stored values, but the hot key does not: F9 set
// after the save survives the reload.
void TestMacrosSettings::reloadTakesBackTheStoredTexts()
{
    const std::unique_ptr<MacroAction> macro(newMacro(0));
    MacrosSettings().saveMacro(macro.get(), 0);
    macro->setName(QStringLiteral("edited"));
    macro->setShown(true);
    macro->setKeySequence(QKeySequence(QStringLiteral("F9")));
    MacrosSettings().reloadMacro(macro.get());
    QCOMPARE(macro->name(), QStringLiteral("O'Neil"));
    QCOMPARE(macro->isShown(), false);
    QCOMPARE(macro->keySequence(), QKeySequence(QStringLiteral("F9")));
}

void TestMacrosSettings::probeAndToolChangeMacrosAreNumbered()
{
    // The ids have gaps, so the running number can be told from the row id: ids 10, 20 and 30 get
    // the indexes 1, 2 and 3. A hot key of NULL and an empty one both load as no keys.
    QVERIFY(m_db->exec({
        QStringLiteral("INSERT INTO probe_macros (id, uuid, name, hot_key) VALUES "
                       "(10, '{aaaaaaaa-0000-0000-0000-000000000000}', 'a', 'F2'), "
                       "(20, NULL, 'b', NULL), (30, NULL, 'c', '')"),
        QStringLiteral("INSERT INTO tc_macros (id, name) VALUES (4, 'x'), (8, 'y')"),
    }));
    const auto probes = MacrosSettings().loadProbeMacros();
    QCOMPARE(int(probes.size()), 3);
    for (int i = 0; i < 3; ++i) {
        // These values have no column in the fixture; a probe macro is common, shown and without a
        // controller.
        QCOMPARE(probes[size_t(i)]->index(), i + 1);
        QCOMPARE(probes[size_t(i)]->isCommon(), true);
        QCOMPARE(probes[size_t(i)]->isShown(), true);
        QCOMPARE(probes[size_t(i)]->controllerId(), 0);
    }
    QCOMPARE(probes[0]->keySequence(), QKeySequence(Qt::Key_F2));
    QVERIFY(probes[1]->keySequence().isEmpty());
    QCOMPARE(probes[2]->baseId(), 30);
    const auto changes = MacrosSettings().loadToolChangeMacros();
    QCOMPARE(int(changes.size()), 2);
    // Tool change macros are numbered from 1 on their own: row 8 is the second, so its index is 2.
    QCOMPARE(changes[1]->index(), 2);
    QCOMPARE(changes[1]->baseId(), 8);
}

void TestMacrosSettings::probeMacroKeepsItsRowId()
{
    QVERIFY(m_db->exec({ QStringLiteral("INSERT INTO probe_macros (id, uuid, name, params_id) "
                                        "VALUES (2, '{old}', 'old', 5)") }));
    // This macro meets an existing row 2, while the next one has an id without a row. The first
    // must update and the second insert, with 6 kept as its row id.
    MacroAction moved(uuid, 2, 1, QStringLiteral("new"), QString(), QString(), QKeySequence());
    MacroAction fresh(uuid, 6, 1, QStringLiteral("fresh"), QString(), QString(), QKeySequence());
    MacrosSettings().saveProbeMacro(&moved);
    MacrosSettings().saveProbeMacro(&fresh);
    // The update changes the name but leaves the stored uuid and params_id. The inserted row takes
    // the macro's uuid and has no parameters yet.
    QCOMPARE(m_db->rows(QStringLiteral("SELECT id, uuid, name, params_id FROM probe_macros "
                                       "ORDER BY id")),
        (QList<QVariantList> { { 2, QStringLiteral("{old}"), QStringLiteral("new"), 5 },
            { 6, uuid.toString(), QStringLiteral("fresh"), QVariant() } }));
}

// The path is relative, so the test moves to a temporary directory. It collects the results first
// and compares them after moving back, since a failed comparison returns at once and would leave
// later tests in the wrong directory.
void TestMacrosSettings::nextMacroIndexLivesUnderTheWorkingDirectory()
{
    const QString previous = QDir::currentPath();
    QTemporaryDir work;
    QVERIFY(QDir::setCurrent(work.path()));
    MacrosSettings store;
    // There is no file yet, and the counter then reads as 0.
    const int missing = store.nextMacroIndex();
    store.setNextMacroIndex(12);
    const bool written = QFile::exists(work.filePath(QStringLiteral("local/settings.ini")));
    const int stored = MacrosSettings().nextMacroIndex();
    {
        // The block ends the life of this QSettings, which writes the changed value to the file
        // before the next read.
        QSettings file(work.filePath(QStringLiteral("local/settings.ini")), QSettings::IniFormat);
        file.setValue(QStringLiteral("nextMacroIndex"), QStringLiteral("twelve"));
    }
    const int text = MacrosSettings().nextMacroIndex();
    // This has to come before work is destroyed, as some platforms refuse to remove the current
    // directory.
    QDir::setCurrent(previous);
    QCOMPARE(missing, 0);
    QVERIFY(written);
    QCOMPARE(stored, 12);
    QCOMPARE(text, 0);
}

void TestMacrosSettings::probeParamsReadAllNames()
{
    // Flag columns are reduced to 0 or 1, so 5 and 0.5 both read as 1. The column
    // select_rotation_edge is a plain number and keeps its 2.
    QVERIFY(m_db->exec({ QStringLiteral("INSERT INTO probe_params (id, size_x, "
                                        "is_machine_safe_z, cs_rotate_enable, "
                                        "select_rotation_edge) VALUES (1, 12.5, 5, 0.5, 2)") }));
    const MacrosSettings::ProbeParams params = MacrosSettings().loadProbeParams();
    QCOMPARE(params.keys(), QList<int> { 1 });
    const QMap<QString, double> record = params.value(1);
    QCOMPARE(record.size(), 25);
    QStringList names = probeColumns.split(QStringLiteral(", "));
    // QMap gives its keys sorted, so the names are sorted before the comparison.
    names.sort();
    QCOMPARE(QStringList(record.keys()), names);
    QCOMPARE(record.value(QStringLiteral("size_x")), 12.5);
    QCOMPARE(record.value(QStringLiteral("is_machine_safe_z")), 1.0);
    QCOMPARE(record.value(QStringLiteral("cs_rotate_enable")), 1.0);
    QCOMPARE(record.value(QStringLiteral("select_rotation_edge")), 2.0);
    // The default -1 tells a missing name from a stored zero: a column left out of the INSERT is
    // present in the record and reads as 0.
    QCOMPARE(record.value(QStringLiteral("search_dist"), -1), 0.0);
}

// A column name cannot be bound as an SQL value, so it becomes part of the statement and has to
// match a known name exactly. The id is refused too, and so is another letter case, although
// SQLite itself would take it.
void TestMacrosSettings::probeParamColumnMustBeAValueName_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("value column") << QStringLiteral("safe_z") << true;
    QTest::newRow("id") << QStringLiteral("id") << false;
    QTest::newRow("injection") << QStringLiteral("safe_z = 1, size_x") << false;
    QTest::newRow("other letter case") << QStringLiteral("SAFE_Z") << false;
}

void TestMacrosSettings::probeParamColumnMustBeAValueName()
{
    QFETCH(QString, column);
    QFETCH(bool, accepted);
    QVERIFY(m_db->exec({ QStringLiteral("INSERT INTO probe_params (id, safe_z, size_x) VALUES "
                                        "(3, 1, 2), (4, 1, 2)") }));
    // Row 4 is there to show that the update is limited to one id. A refused name must leave both
    // rows as they were.
    QCOMPARE(MacrosSettings().setProbeParam(3, column, 12.5), accepted);
    QCOMPARE(m_db->rows(QStringLiteral("SELECT id, safe_z, size_x FROM probe_params ORDER BY id")),
        (QList<QVariantList> { { 3, accepted ? 12.5 : 1.0, 2.0 }, { 4, 1.0, 2.0 } }));
}

void TestMacrosSettings::probeParamsCopyKeepsEveryValue()
{
    MacrosSettings::ProbeParams params;
    const QStringList names = probeColumns.split(QStringLiteral(", "));
    for (int id = 1; id <= 5; ++id) {
        QMap<QString, double> record;
        for (int i = 0; i < names.size(); ++i)
            record.insert(names.at(i), id * 100 + i);
        params.insert(id, record);
    }
    // A record without a name stores NULL there.
    params[5].remove(QStringLiteral("center_x"));
    MacrosSettings().saveProbeParams(params, m_db->database());
    // The ids are compared as text because column() returns strings.
    QCOMPARE(m_db->column(QStringLiteral("SELECT id FROM probe_params ORDER BY id")),
        (QStringList { "1", "2", "3", "4", "5" }));
    const MacrosSettings::ProbeParams back = MacrosSettings().loadProbeParams();
    // Record 5 is left out, as it lacks a value and is checked separately.
    for (int id = 1; id <= 4; ++id) {
        for (int i = 0; i < names.size(); ++i) {
            // These five columns are flags. The numbers saved are all at least 100, so each flag
            // reads back as 1; the others return unchanged.
            const double expected = names.at(i).startsWith(QLatin1String("is_"))
                    || names.at(i).startsWith(QLatin1String("zero_"))
                    || names.at(i) == QLatin1String("cs_rotate_enable")
                    || names.at(i) == QLatin1String("test_mode")
                ? 1.0
                : id * 100 + i;
            QCOMPARE(back.value(id).value(names.at(i)), expected);
        }
    }
    // The column is queried directly because what counts here is the stored NULL, not the number
    // that loading makes of it.
    QVERIFY(m_db->value(QStringLiteral("SELECT center_x FROM probe_params WHERE id = 5")).isNull());
}

QTEST_MAIN(TestMacrosSettings)
#include "tst_macrossettings.moc"
