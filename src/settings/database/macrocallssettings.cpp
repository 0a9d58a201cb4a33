/*
 * Reads and writes the macrocalls table as CommandBinding objects. Ownership lies in
 * controller_id, where NULL marks a common binding. An id of 0 marks a binding without a row,
 * which decides between insert and update in save. Loading and removing use the application's
 * database, while save can be given another.
 */
#include "settings/database/macrocallssettings.h"

#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"

#include <QSqlQuery>

std::vector<std::unique_ptr<CommandBinding>> MacroCallsSettings::load()
{
    std::vector<std::unique_ptr<CommandBinding>> bindings;
    SettingsBase *db = applicationDatabase();
    if (!db)
        return bindings;
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(QStringLiteral(
        "SELECT id, uuid, command, `index`, macros, enabled, controller_id FROM macrocalls C ")));
    while (query->next()) {
        // One cell gives both owner fields: NULL reads as common with controller 0, while 3 reads
        // as not common with controller 3.
        const QVariant owner = query->value(QStringLiteral("controller_id"));
        bindings.push_back(std::make_unique<CommandBinding>(
            QUuid::fromString(query->value(QStringLiteral("uuid")).toString()),
            query->value(QStringLiteral("id")).toInt(),
            query->value(QStringLiteral("index")).toInt(),
            query->value(QStringLiteral("command")).toString(),
            CommandBinding::macrosFromString(query->value(QStringLiteral("macros")).toString()),
            query->value(QStringLiteral("enabled")).toBool(), !owner.toBool(), owner.toInt()));
    }
    return bindings;
}

int MacroCallsSettings::save(CommandBinding *binding, int controllerId, SettingsBase *database)
{
    SettingsBase *db = database ? database : applicationDatabase();
    if (!db || !binding)
        return 0;
    SettingsBase::Values values {
        { QStringLiteral(":command"), binding->command() },
        { QStringLiteral(":index"), binding->index() },
        { QStringLiteral(":macros"), CommandBinding::macrosToString(binding->macros()) },
        { QStringLiteral(":enabled"), binding->isEnabled() },
    };
    if (binding->id() != 0) {
        values.insert(QStringLiteral(":id"), binding->id());
        db->executeCommand(QStringLiteral("UPDATE macrocalls SET command = :command, "
                                          "`index` = :index, macros = :macros, "
                                          "enabled = :enabled WHERE id = :id"),
            values);
        return binding->id();
    }
    // The insert also fixes uuid and owner. The binding's own controller id only decides between
    // NULL and an owner; the id written is the parameter, so a binding of controller 3 saved with
    // 7 belongs to 7.
    values.insert(QStringLiteral(":uuid"), binding->uuid().toString(QUuid::WithBraces));
    // A common binding belongs to no controller: NULL.
    values.insert(QStringLiteral(":controller_id"),
        binding->controllerId() != 0 ? QVariant(controllerId) : QVariant(QVariant::Int));
    const int id = db->executeInsert(
        QStringLiteral("INSERT INTO macrocalls (controller_id, uuid, command, `index`, "
                       "macros, enabled) VALUES (:controller_id, :uuid, :command, :index, "
                       ":macros, :enabled)"),
        values);
    // A failed insert leaves the id at 0, so the next save inserts again instead of updating a row
    // that isn't there.
    binding->setId(id);
    return id;
}

void MacroCallsSettings::remove(int id)
{
    SettingsBase *db = applicationDatabase();
    if (!db)
        return;
    // The placeholder stands for one value, so a call deletes by a single id despite the IN.
    db->executeCommand(QStringLiteral("DELETE FROM macrocalls WHERE id IN (:ids)"),
        { { QStringLiteral(":ids"), id } });
}
