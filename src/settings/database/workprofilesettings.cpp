/*
 * Stores work profiles as rows of work_profile and rebuilds them on loading. The per-axis
 * velocities and accelerations each take one text column: save joins them with commas and load
 * splits them again, so the two helpers at the end must agree on the format. Save picks update or
 * insert by the profile's id and writes a new id back into the profile, which makes the next save
 * an update.
 */
#include "settings/database/workprofilesettings.h"

#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"

#include <QSqlQuery>
#include <QStringList>

#include <memory>

namespace {

constexpr int axisCount = 6;

SettingsBase *databaseOr(SettingsBase *database)
{
    return database ? database : applicationDatabase();
}

} // namespace

QList<WorkProfile> WorkProfileSettings::load(int controllerId, SettingsBase *database)
{
    QList<WorkProfile> profiles;
    SettingsBase *db = databaseOr(database);
    if (!db)
        return profiles;
    // DESC puts base_profile 1 before 0, which brings the base profiles first; within each group
    // the order is not set.
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(
        QStringLiteral("SELECT P.id, P.name, P.g0_velocity, P.acceleration, "
                       "P.junction_deviation, P.override_gcode_xy_feedrate, P.xy_feed_rate, "
                       "P.controller_id, P.base_profile FROM work_profile P WHERE "
                       "P.controller_id IN (0, :controller_id) ORDER BY P.base_profile DESC;"),
        { { QStringLiteral(":controller_id"), controllerId } }));
    while (query->next()) {
        // The column and the constructor's last argument are opposites: base_profile 1 gives false
        // here, and save turns isRemovable back into 0 or 1.
        profiles << WorkProfile(query->value(QStringLiteral("name")).toString(),
            query->value(QStringLiteral("id")).toInt(),
            parseAxisValues(query->value(QStringLiteral("g0_velocity")).toString()),
            parseAxisValues(query->value(QStringLiteral("acceleration")).toString()),
            query->value(QStringLiteral("override_gcode_xy_feedrate")).toBool(),
            query->value(QStringLiteral("junction_deviation")).toDouble(),
            query->value(QStringLiteral("xy_feed_rate")).toInt(),
            !query->value(QStringLiteral("base_profile")).toBool());
    }
    return profiles;
}

int WorkProfileSettings::save(WorkProfile &profile, int controllerId, SettingsBase *database)
{
    SettingsBase *db = databaseOr(database);
    if (!db)
        return 0;
    SettingsBase::Values values {
        { QStringLiteral(":name"), profile.name() },
        { QStringLiteral(":g0_velocity"), joinAxisValues(profile.g0Velocities().values()) },
        { QStringLiteral(":acceleration"), joinAxisValues(profile.accelerations().values()) },
        { QStringLiteral(":junction_deviation"), profile.junctionDeviation() },
        { QStringLiteral(":override_gcode_xy_feedrate"), profile.overrideGcodeXyFeedRate() },
        { QStringLiteral(":xy_feed_rate"), profile.xyFeedRate() },
        { QStringLiteral(":base_profile"), profile.isRemovable() ? 0 : 1 },
    };
    if (profile.id() != 0) {
        values.insert(QStringLiteral(":id"), profile.id());
        db->executeCommand(
            QStringLiteral("UPDATE work_profile SET name = :name, g0_velocity = :g0_velocity, "
                           "acceleration = :acceleration, junction_deviation = "
                           ":junction_deviation, override_gcode_xy_feedrate = "
                           ":override_gcode_xy_feedrate, xy_feed_rate = :xy_feed_rate, "
                           "base_profile = :base_profile WHERE id = :id"),
            values);
        return profile.id();
    }
    // Set only on insert, as the UPDATE leaves controller_id alone. Saved under controller 3, a
    // removable profile gets 0 and a base profile gets 3.
    values.insert(QStringLiteral(":controller_id"), profile.isRemovable() ? 0 : controllerId);
    const int id = db->executeInsert(
        QStringLiteral("INSERT INTO work_profile (name, controller_id, g0_velocity, "
                       "acceleration, junction_deviation, override_gcode_xy_feedrate, "
                       "xy_feed_rate, base_profile) VALUES (:name, :controller_id, "
                       ":g0_velocity, :acceleration, :junction_deviation, "
                       ":override_gcode_xy_feedrate, :xy_feed_rate, :base_profile);"),
        values);
    // A failed insert gives 0, so the profile still counts as new and a later save tries the
    // insert again.
    profile.setId(id);
    return id;
}

void WorkProfileSettings::remove(const WorkProfile &profile, SettingsBase *database)
{
    SettingsBase *db = databaseOr(database);
    if (!db)
        return;
    db->executeCommand(QStringLiteral("DELETE FROM work_profile WHERE id = :id"),
        { { QStringLiteral(":id"), profile.id() } });
}

QString WorkProfileSettings::joinAxisValues(const QList<double> &values)
{
    // Only positions are stored, no axis numbers, so the values must start at X without gaps:
    // values for axes 0 and 2 alone would be read back as axes 0 and 1. 1234.567 is written as
    // 1234.57.
    QStringList parts;
    parts.reserve(values.size());
    for (const double value : values)
        parts << QString::number(value, 'g', 6);
    return parts.join(QLatin1Char(','));
}

WorkProfile::AxisValues WorkProfileSettings::parseAxisValues(const QString &text)
{
    WorkProfile::AxisValues values;
    // Dropping empty parts moves the later ones forward: "100,,300" gives axis 0 the value 100 and
    // axis 1 the value 300. An empty text gives no axes at all.
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const int count = qMin(int(parts.size()), axisCount);
    for (int axis = 0; axis < count; ++axis)
        values.insert(axis, parts.at(axis).toDouble());
    return values;
}
