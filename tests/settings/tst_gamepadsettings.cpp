/*
 * Tests how gamepad profiles are saved and loaded, on a fresh database for each run. A profile is
 * a row with an id chosen by the caller and a column for each button; bindings travel as a map
 * from button number to value. The tests compare what the store returns with the columns it wrote,
 * and cover both the insert and the update made by saveProfile().
 */
#include "settings/database/gamepadsettings.h"
#include "testdatabase.h"

#include <QtTest>

namespace {

const QString macroText = QStringLiteral("{11111111-2222-3333-4444-555555555555}");

} // namespace

class TestGamepadSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void profileKeepsItsOwnId_data();
    void profileKeepsItsOwnId();
    void bindingsRoundTrip();
    void inactiveRowIsNotLoadedButUpdated();

private:
    std::unique_ptr<TestDatabase> m_db;
};

void TestGamepadSettings::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->open());
}

void TestGamepadSettings::cleanup() { m_db.reset(); }

void TestGamepadSettings::profileKeepsItsOwnId_data()
{
    QTest::addColumn<QStringList>("fixture");
    QTest::addColumn<int>("id");
    // With rows 1 and 2 present, an id picked by the database would be 3, so the second case
    // proves that the profile's own id 5 is used.
    QTest::newRow("first profile") << QStringList() << 1;
    QTest::newRow("beside rows 1 and 2")
        << QStringList { QStringLiteral("INSERT INTO gamepad_profile (id, name, active) VALUES "
                                        "(1, 'a', 1), (2, 'b', 1)") }
        << 5;
}

void TestGamepadSettings::profileKeepsItsOwnId()
{
    QFETCH(QStringList, fixture);
    QFETCH(int, id);
    QVERIFY(m_db->exec(fixture));
    const int before = m_db->value(QStringLiteral("SELECT COUNT(*) FROM gamepad_profile")).toInt();
    const GamepadSettings::Profile profile(id, QStringLiteral("Profile"));
    // The first save inserts the row and the second updates it, so the count grows by one. Button
    // 0 is buttonA, which ends with 4, not 3.
    GamepadSettings().saveProfile(profile, { { 0, 3 } });
    QVERIFY(GamepadSettings().profileExists(id));
    GamepadSettings().saveProfile(profile, { { 0, 4 } });
    QCOMPARE(
        m_db->value(QStringLiteral("SELECT COUNT(*) FROM gamepad_profile")).toInt(), before + 1);
    QCOMPARE(m_db->rows(QStringLiteral("SELECT name, active, buttonA FROM gamepad_profile "
                                       "WHERE id = %1")
                            .arg(id)),
        (QList<QVariantList> { { QStringLiteral("Profile"), 1, 4 } }));
}

void TestGamepadSettings::bindingsRoundTrip()
{
    // A binding is either a macro's uuid or a number. The keys 0 and 23 are the two ends of the
    // button range.
    GamepadSettings().saveProfile(GamepadSettings::Profile(1, QStringLiteral("Profile 1")),
        { { 0, QUuid::fromString(macroText) }, { 23, 7 } });
    const QMap<GamepadSettings::Profile, GamepadSettings::Bindings> loaded
        = GamepadSettings().loadProfiles();
    QCOMPARE(
        loaded.keys(), (QList<GamepadSettings::Profile> { { 1, QStringLiteral("Profile 1") } }));
    const GamepadSettings::Bindings bindings = loaded.first();
    // Loading fills in the buttons the saved map lacked, so two bindings come back as 24 entries.
    QCOMPARE(bindings.size(), 24);
    QCOMPARE(bindings.value(0).toString(), macroText);
    QCOMPARE(bindings.value(23).toInt(), 7);
    // A key the map lacked is stored as NULL and binds nothing.
    QVERIFY(bindings.value(5).isNull());
    QCOMPARE(bindings.value(5).toInt(), 0);
    QVERIFY(m_db->value(QStringLiteral("SELECT buttonR1 FROM gamepad_profile")).isNull());
}

void TestGamepadSettings::inactiveRowIsNotLoadedButUpdated()
{
    QVERIFY(m_db->exec(
        { QStringLiteral("INSERT INTO gamepad_profile (id, name, active) VALUES (2, 'off', 0)") }));
    QVERIFY(GamepadSettings().loadProfiles().isEmpty());
    GamepadSettings().saveProfile(GamepadSettings::Profile(2, QStringLiteral("x")), { { 1, 9 } });
    // Saving wrote the binding of button 1 but neither the new name "x" nor the active flag: an
    // update leaves both as they were, so the profile stays unloaded.
    QCOMPARE(m_db->rows(QStringLiteral("SELECT name, active, buttonB FROM gamepad_profile")),
        (QList<QVariantList> { { QStringLiteral("off"), 0, 9 } }));
}

QTEST_GUILESS_MAIN(TestGamepadSettings)
#include "tst_gamepadsettings.moc"
