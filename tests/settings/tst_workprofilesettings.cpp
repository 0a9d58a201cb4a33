/*
 * Checks how work profiles are written to and read from the work_profile table, by comparing what
 * WorkProfileSettings does with raw SQL run on the same database. A test saves or inserts rows,
 * then reads them back through the other side, so an error that save() and load() shared would
 * still show. Each test starts from a newly made TestDatabase, opened in init() and dropped in
 * cleanup(), which is why several queries can do without a WHERE clause. The text form of axis
 * values is tested on its own through parseAxisValues().
 */
#include "settings/database/workprofilesettings.h"
#include "support/messagelog.h"
#include "testdatabase.h"

#include <QtTest>

using AxisValues = WorkProfile::AxisValues;

namespace {

// The three velocities are picked for their text form: 250.5 stays as it is, 1234567 has one digit
// more than the six that are stored, and 0.00001 is written with an exponent.
WorkProfile profile(const QString &name, bool removable)
{
    return WorkProfile(name, 0, { { 0, 250.5 }, { 1, 1234567 }, { 2, 0.00001 } },
        { { 0, 10 }, { 1, 20 }, { 2, 30 } }, true, 0.02, 1500, removable);
}

} // namespace

// Qt Test calls the private slots by name: a slot ending in _data supplies the rows for the
// function it is named after, and init() and cleanup() run around every row, not just around every
// function.
class TestWorkProfileSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void ownerAndBaseFlagFollowRemovable_data();
    void ownerAndBaseFlagFollowRemovable();
    void loadGivesSharedAndOwnRowsBaseFirst();
    void valuesRoundTripWithSixDigits();
    void updateKeepsRowAndOwner();
    void refusedInsertKeepsTheProfileNew();
    void valueListText_data();
    void valueListText();

private:
    // Null between tests; the test functions may use it only because init() has filled it.
    std::unique_ptr<TestDatabase> m_db;
};

void TestWorkProfileSettings::init()
{
    m_db = std::make_unique<TestDatabase>();
    // A failure here keeps the test function from running, so no test meets a database that did
    // not open.
    QVERIFY(m_db->open());
}

void TestWorkProfileSettings::cleanup() { m_db.reset(); }

void TestWorkProfileSettings::ownerAndBaseFlagFollowRemovable_data()
{
    QTest::addColumn<bool>("removable");
    QTest::addColumn<QVariantList>("expected");
    // The expected pair follows the column order of the SELECT: controller_id, then base_profile.
    // Both rows are saved for controller 7, yet the removable profile must be stored under 0.
    QTest::newRow("operator's profile is shared") << true << QVariantList { 0, 0 };
    QTest::newRow("base profile is the controller's") << false << QVariantList { 7, 1 };
}

void TestWorkProfileSettings::ownerAndBaseFlagFollowRemovable()
{
    QFETCH(bool, removable);
    QFETCH(QVariantList, expected);
    WorkProfile stored = profile(QStringLiteral("p"), removable);
    // save() returns the row's id and also sets it in the profile passed in, so the argument has
    // to be a variable that can be changed.
    const int id = WorkProfileSettings().save(stored, 7);
    QVERIFY(id > 0);
    QCOMPARE(stored.id(), id);
    QCOMPARE(m_db->rows(QStringLiteral(
                 "SELECT controller_id, base_profile FROM work_profile WHERE id = %1")
                            .arg(id)),
        QList<QVariantList> { expected });
}

void TestWorkProfileSettings::loadGivesSharedAndOwnRowsBaseFirst()
{
    // Raw SQL allows rows that the profile() helper would not produce, such as one with most
    // columns unset. Row 2 belongs to controller 3 and must not appear for controller 7. The base
    // profile has id 3, behind the shared row 1, so plain id order would not put it first.
    QVERIFY(m_db->exec({
        QStringLiteral("INSERT INTO work_profile (id, controller_id, name, base_profile, "
                       "g0_velocity) VALUES (1, 0, 'shared', 0, '1,2,3')"),
        QStringLiteral("INSERT INTO work_profile (id, controller_id, name, base_profile) "
                       "VALUES (2, 3, 'other base', 1)"),
        QStringLiteral("INSERT INTO work_profile (id, controller_id, name, base_profile) "
                       "VALUES (3, 7, 'base', 1)"),
        QStringLiteral("INSERT INTO work_profile (id, controller_id, name) VALUES (4, 0, 'nulls')"),
    }));
    const QList<WorkProfile> loaded = WorkProfileSettings().load(7);
    QStringList names;
    for (const WorkProfile &p : loaded)
        names << p.name();
    // Of the four rows, 1, 3 and 4 are expected. Only the base profile's place is checked; the two
    // shared ones may come in either order, hence contains().
    QCOMPARE(names.size(), 3);
    QCOMPARE(names.first(), QStringLiteral("base"));
    QVERIFY(names.contains(QStringLiteral("shared")));
    QVERIFY(names.contains(QStringLiteral("nulls")));
    QCOMPARE(loaded.first().isRemovable(), false);
    // Whichever shared row comes last, it is removable: one has base_profile 0, the other has none
    // set.
    QCOMPARE(loaded.last().isRemovable(), true);
    // NULL columns read as nothing: no axes, 0, false.
    const WorkProfile &nulls = loaded.at(names.indexOf(QStringLiteral("nulls")));
    QCOMPARE(nulls.g0Velocities(), AxisValues());
    QCOMPARE(nulls.xyFeedRate(), 0);
    QCOMPARE(nulls.overrideGcodeXyFeedRate(), false);
}

void TestWorkProfileSettings::valuesRoundTripWithSixDigits()
{
    WorkProfile stored = profile(QStringLiteral("fast"), true);
    WorkProfileSettings().save(stored, 7);
    // Six significant digits turn 1234567 into 1.23457e+06, which reads back as 1234570; the loss
    // of 3 is accepted behaviour that this test pins down.
    QCOMPARE(m_db->value(QStringLiteral("SELECT g0_velocity FROM work_profile")).toString(),
        QStringLiteral("250.5,1.23457e+06,1e-05"));
    // value(0) gives a default profile when nothing was loaded, so an empty result fails in the
    // comparisons below instead of on an index out of range.
    const WorkProfile loaded = WorkProfileSettings().load(7).value(0);
    QCOMPARE(loaded.g0Velocities(), (AxisValues { { 0, 250.5 }, { 1, 1234570 }, { 2, 0.00001 } }));
    QCOMPARE(loaded.accelerations(), (AxisValues { { 0, 10 }, { 1, 20 }, { 2, 30 } }));
    QCOMPARE(loaded.junctionDeviation(), 0.02);
    QCOMPARE(loaded.xyFeedRate(), 1500);
    QCOMPARE(loaded.overrideGcodeXyFeedRate(), true);
    QCOMPARE(loaded.name(), QStringLiteral("fast"));
}

void TestWorkProfileSettings::updateKeepsRowAndOwner()
{
    WorkProfile base = profile(QStringLiteral("base"), false);
    const int id = WorkProfileSettings().save(base, 7);
    base.setName(QStringLiteral("renamed"));
    // The second save names controller 9, but the profile already has an id: the same row is
    // updated and its owner stays 7.
    QCOMPARE(WorkProfileSettings().save(base, 9), id);
    QCOMPARE(m_db->rows(QStringLiteral("SELECT id, controller_id, name FROM work_profile")),
        (QList<QVariantList> { { id, 7, QStringLiteral("renamed") } }));
    WorkProfileSettings().remove(base);
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM work_profile")).toInt(), 0);
}

void TestWorkProfileSettings::refusedInsertKeepsTheProfileNew()
{
    // The trigger aborts every insert into the table, which makes save() fail while the database
    // itself stays open and usable.
    QVERIFY(m_db->exec({ QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON work_profile "
                                        "BEGIN SELECT RAISE(ABORT, 'refused'); END") }));
    support::MessageLog log;
    WorkProfile stored = profile(QStringLiteral("p"), true);
    QCOMPARE(WorkProfileSettings().save(stored, 7), 0);
    // The id must stay 0 after the failure; any other value would point to a row that was never
    // written.
    QCOMPARE(stored.id(), 0);
}

void TestWorkProfileSettings::valueListText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<AxisValues>("expected");
    // Axes are numbered after empty parts are dropped, so 2000 lands on axis 1 although it is the
    // third part of the text.
    QTest::newRow("empty part dropped") << QStringLiteral("1000,,2000,3000")
                                        << AxisValues { { 0, 1000 }, { 1, 2000 }, { 2, 3000 } };
    // Six values fill axes 0 to 5 and the 7 is left out.
    QTest::newRow("seventh ignored")
        << QStringLiteral("1,2,3,4,5,6,7")
        << AxisValues { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 4, 5 }, { 5, 6 } };
    QTest::newRow("fewer than three") << QStringLiteral("5") << AxisValues { { 0, 5 } };
    QTest::newRow("nothing") << QString() << AxisValues();
    // Unlike an empty part, a part that is not a number keeps its place: x becomes 0 on axis 0 and
    // 2 stays on axis 1.
    QTest::newRow("no number reads 0")
        << QStringLiteral("x,2,3") << AxisValues { { 0, 0 }, { 1, 2 }, { 2, 3 } };
}

void TestWorkProfileSettings::valueListText()
{
    QFETCH(QString, text);
    QFETCH(AxisValues, expected);
    QCOMPARE(WorkProfileSettings::parseAxisValues(text), expected);
}

// Runs without a GUI application, so no display is needed. The moc include that follows is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestWorkProfileSettings)
#include "tst_workprofilesettings.moc"
