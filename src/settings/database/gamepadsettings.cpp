/*
 * Stores gamepad profiles, one row each, with one column per input key. The columns array ties the
 * two together: a key is the position of its column name, and both saving and loading walk the
 * array and go by name. saveProfile asks profileExists whether to update or insert, and
 * loadProfiles returns only active rows. Without a database, saving does nothing and loading gives
 * an empty map.
 */
#include "settings/database/gamepadsettings.h"

#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"

#include <QSqlQuery>

#include <memory>

namespace {

// The binding columns by input key.
const char *const columns[] = {
    "buttonA",
    "buttonB",
    "buttonX",
    "buttonY",
    "buttonL1",
    "buttonR1",
    "buttonL2",
    "buttonR2",
    "buttonSelect",
    "buttonStart",
    "axisLeft",
    "axisLeftYpos",
    "axisLeftYneg",
    "axisLeftXpos",
    "axisLeftXneg",
    "axisRight",
    "axisRightYpos",
    "axisRightYneg",
    "axisRightXpos",
    "axisRightXneg",
    "buttonUp",
    "buttonDown",
    "buttonLeft",
    "buttonRight",
};

// Follows the array, giving 24 keys, 0 to 23. A new column must go at the end, or later keys shift
// and read other columns, and it must also be added to the update, insert and select statements.
constexpr int columnCount = int(sizeof(columns) / sizeof(columns[0]));

} // namespace

bool GamepadSettings::profileExists(int id)
{
    SettingsBase *db = applicationDatabase();
    if (!db)
        return false;
    // Looks at the id alone, so an inactive row counts as existing too.
    const std::unique_ptr<QSqlQuery> query(
        db->executeSelect(QStringLiteral("SELECT name FROM gamepad_profile WHERE id = :id"),
            { { QStringLiteral(":id"), id } }));
    return query->next();
}

void GamepadSettings::saveProfile(const Profile &profile, const Bindings &bindings)
{
    SettingsBase *db = applicationDatabase();
    if (!db)
        return;
    SettingsBase::Values values { { QStringLiteral(":id"), profile.first } };
    // Builds the placeholder from the column name: key 2 fills :buttonX and key 10 fills
    // :axisLeft. The statements name buttonY before buttonX, so the values must be matched by name
    // and not by position.
    for (int key = 0; key < columnCount; ++key)
        values.insert(QLatin1Char(':') + QLatin1String(columns[key]), bindings.value(key));
    // The update leaves the name and the active flag of the row as they are.
    if (profileExists(profile.first)) {
        db->executeCommand(
            QStringLiteral(
                "UPDATE gamepad_profile SET buttonA = :buttonA, buttonB = :buttonB, buttonY = "
                ":buttonY,buttonX = :buttonX,buttonStart = :buttonStart, buttonSelect = "
                ":buttonSelect, buttonL1 = :buttonL1,buttonL2 = :buttonL2, buttonR1 = :buttonR1, "
                "buttonR2 = :buttonR2, axisLeft = :axisLeft, axisLeftYneg = :axisLeftYneg, "
                "axisLeftYpos = :axisLeftYpos, axisLeftXneg = :axisLeftXneg, axisLeftXpos = "
                ":axisLeftXpos, axisRight = :axisRight, axisRightYneg = :axisRightYneg, "
                "axisRightYpos = :axisRightYpos, axisRightXneg = :axisRightXneg, axisRightXpos = "
                ":axisRightXpos, buttonUp = :buttonUp, buttonDown = :buttonDown, buttonLeft = "
                ":buttonLeft, buttonRight = :buttonRight WHERE id = :id"),
            values);
        return;
    }
    // Added only now, because the update has no placeholders for these two.
    values.insert(QStringLiteral(":name"), profile.second);
    values.insert(QStringLiteral(":active"), true);
    // The row takes the profile's own id: the profile is found by it later.
    db->executeInsert(
        QStringLiteral(
            "INSERT INTO gamepad_profile (id, name, "
            "buttonA,buttonB,buttonY,buttonX,buttonStart, buttonSelect, "
            "buttonL1,buttonL2,buttonR1,buttonR2,axisLeft,axisLeftYneg,axisLeftYpos,axisLeftXneg,"
            "axisLeftXpos,axisRight,axisRightYneg,axisRightYpos,axisRightXneg,axisRightXpos, "
            "buttonUp, buttonDown,buttonLeft, buttonRight, active) VALUES (:id, "
            ":name,:buttonA,:buttonB,:buttonY,:buttonX,:buttonStart,:buttonSelect,:buttonL1,"
            ":buttonL2,:buttonR1,:buttonR2,:axisLeft,:axisLeftYneg,:axisLeftYpos,:axisLeftXneg,"
            ":axisLeftXpos,:axisRight,:axisRightYneg,:axisRightYpos,:axisRightXneg,"
            ":axisRightXpos,:buttonUp,:buttonDown,:buttonLeft,:buttonRight, :active) "),
        values);
}

QMap<GamepadSettings::Profile, GamepadSettings::Bindings> GamepadSettings::loadProfiles()
{
    QMap<Profile, Bindings> profiles;
    SettingsBase *db = applicationDatabase();
    if (!db)
        return profiles;
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(QStringLiteral(
        "SELECT id, name,buttonA,buttonB,buttonY,buttonX,buttonStart, buttonSelect, "
        "buttonL1,buttonL2,buttonR1,buttonR2,axisLeft,axisLeftYneg,axisLeftYpos,axisLeftXneg,"
        "axisLeftXpos,axisRight,axisRightYneg,axisRightYpos,axisRightXneg,axisRightXpos, "
        "buttonUp, buttonDown, buttonLeft, buttonRight FROM gamepad_profile WHERE active = 1")));
    while (query->next()) {
        Bindings bindings;
        // Reads cells by column name, since the select lists them in another order than the keys.
        // A NULL cell still gets an entry, so each profile has all 24 keys.
        for (int key = 0; key < columnCount; ++key)
            bindings.insert(key, query->value(QLatin1String(columns[key])));
        profiles.insert(Profile(query->value(QStringLiteral("id")).toInt(),
                            query->value(QStringLiteral("name")).toString()),
            bindings);
    }
    return profiles;
}
