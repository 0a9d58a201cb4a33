/*
 * Loads and saves three kinds of macro, each in its own table, along with the probe parameters and
 * the next macro index. Ordinary macros get their id from the database on insert, while probe and
 * tool-change macros bring their own id and are looked up first to choose between update and
 * insert. The probeColumns table drives the reading, writing and checking of probe parameters.
 * Loading, reloadMacro and removeMacro use the application's database; the other database methods
 * take another if given. The macro index lives in a settings file instead.
 */
#include "settings/database/macrossettings.h"

#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/records/macroaction.h"
#include "settings/settings.h"

#include <QDir>
#include <QSqlQuery>
#include <QStringList>

namespace {

const QLatin1String nextMacroIndexKey("nextMacroIndex");

// Picks the caller's database when there is one. The result can still be null, so each user checks
// it before the first query.
SettingsBase *macrosDatabaseOr(SettingsBase *database)
{
    return database ? database : applicationDatabase();
}

QString portable(const QKeySequence &keys) { return keys.toString(QKeySequence::PortableText); }

QKeySequence native(const QVariant &text)
{
    return QKeySequence(text.toString(), QKeySequence::NativeText);
}

QUuid uuidOf(const QVariant &text) { return QUuid::fromString(text.toString()); }

// How a cell is read into the double that a parameter record holds: as a plain number, as 1 or 0,
// or as an integer.
enum class ProbeValue { Number, Flag, Whole };

// Ties a column of probe_params to the way its cells are read. The name serves in the SQL, as a
// placeholder and as the key in the parameter map, so it must be the table's own column name.
struct ProbeColumn
{
    const char *name;
    ProbeValue kind;
};

// The value columns in the order they are selected.
const ProbeColumn probeColumns[] = {
    { "search_dist", ProbeValue::Number },
    { "second_point_offset", ProbeValue::Number },
    { "size_x", ProbeValue::Number },
    { "size_y", ProbeValue::Number },
    { "tool_diam", ProbeValue::Number },
    { "xy_fast_rate", ProbeValue::Number },
    { "z_fast_rate", ProbeValue::Number },
    { "search_rate", ProbeValue::Number },
    { "slow_rate", ProbeValue::Number },
    { "offset", ProbeValue::Number },
    { "safe_z", ProbeValue::Number },
    { "is_machine_safe_z", ProbeValue::Flag },
    { "pause", ProbeValue::Number },
    { "zero_xy_after", ProbeValue::Flag },
    { "zero_z_after", ProbeValue::Flag },
    { "edge_offset", ProbeValue::Number },
    { "cs_rotate_enable", ProbeValue::Flag },
    { "center_x", ProbeValue::Number },
    { "center_y", ProbeValue::Number },
    { "first_edge_start_point_dx", ProbeValue::Number },
    { "first_edge_start_point_dy", ProbeValue::Number },
    { "second_edge_start_point_dx", ProbeValue::Number },
    { "second_edge_start_point_dy", ProbeValue::Number },
    { "test_mode", ProbeValue::Flag },
    { "select_rotation_edge", ProbeValue::Whole },
};

// Brings each kind to a double: a flag cell of 5 gives 1.0, a whole cell of 2 gives 2.0. A NULL
// cell gives 0, so a loaded record can't tell it from a stored 0.
double probeValue(const QVariant &cell, ProbeValue kind)
{
    switch (kind) {
    case ProbeValue::Flag:
        return cell.toBool() ? 1.0 : 0.0;
    case ProbeValue::Whole:
        return cell.toInt();
    case ProbeValue::Number:
        break;
    }
    return cell.toDouble();
}

// Compares the full name with case, so "safe_z" passes while "Safe_Z" and "id" do not.
bool isProbeColumn(const QString &name)
{
    for (const ProbeColumn &column : probeColumns) {
        if (name == QLatin1String(column.name))
            return true;
    }
    return false;
}

// The prefix goes before each name: an empty one gives "search_dist, second_point_offset, ..." for
// a column list, and ":" gives the placeholders in the same order, so that names and values pair
// up in an insert.
QString probeColumnList(const QString &prefix)
{
    QStringList names;
    for (const ProbeColumn &column : probeColumns)
        names << prefix + QLatin1String(column.name);
    return names.join(QLatin1String(", "));
}

} // namespace

MacrosSettings::MacrosSettings() = default;

MacrosSettings::~MacrosSettings() = default;

std::vector<std::unique_ptr<MacroAction>> MacrosSettings::loadMacros()
{
    std::vector<std::unique_ptr<MacroAction>> macros;
    SettingsBase *db = applicationDatabase();
    if (!db)
        return macros;
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(
        QStringLiteral("SELECT id, uuid, `index`, name, description, script, hidden, "
                       "controller_id, show, hot_key FROM macros")));
    while (query->next()) {
        // NULL in controller_id makes the macro common to all controllers, with owner 0; a value
        // of 3 makes it belong to controller 3.
        const QVariant owner = query->value(QStringLiteral("controller_id"));
        macros.push_back(std::make_unique<MacroAction>(uuidOf(query->value(QStringLiteral("uuid"))),
            query->value(QStringLiteral("id")).toInt(),
            query->value(QStringLiteral("index")).toInt(),
            query->value(QStringLiteral("name")).toString(),
            query->value(QStringLiteral("description")).toString(),
            query->value(QStringLiteral("script")).toString(),
            query->value(QStringLiteral("hidden")).toBool(), !owner.toBool(),
            query->value(QStringLiteral("show")).toBool(), owner.toInt(),
            native(query->value(QStringLiteral("hot_key")))));
    }
    return macros;
}

namespace {

// Probe and tool-change macros, numbered 1, 2, 3 in the order the table
// gives them; only probe macros have a hot key.
std::vector<std::unique_ptr<MacroAction>> loadNumberedMacros(const QString &select, bool withHotKey)
{
    std::vector<std::unique_ptr<MacroAction>> macros;
    SettingsBase *db = applicationDatabase();
    if (!db)
        return macros;
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(select));
    while (query->next()) {
        // The number is worked out before the macro is added: with an empty list the first gets 1,
        // the next 2. It isn't read from the table, so it depends on the row order of each load.
        macros.push_back(std::make_unique<MacroAction>(uuidOf(query->value(QStringLiteral("uuid"))),
            query->value(QStringLiteral("id")).toInt(), int(macros.size()) + 1,
            query->value(QStringLiteral("name")).toString(),
            query->value(QStringLiteral("description")).toString(),
            query->value(QStringLiteral("script")).toString(),
            withHotKey ? native(query->value(QStringLiteral("hot_key"))) : QKeySequence()));
    }
    return macros;
}

} // namespace

std::vector<std::unique_ptr<MacroAction>> MacrosSettings::loadProbeMacros()
{
    return loadNumberedMacros(
        QStringLiteral("SELECT id, uuid, name, description, script, hot_key FROM probe_macros "),
        true);
}

std::vector<std::unique_ptr<MacroAction>> MacrosSettings::loadToolChangeMacros()
{
    // This select has no hot_key column, so the flag must be false.
    return loadNumberedMacros(
        QStringLiteral("SELECT id, uuid, name, description, script FROM tc_macros "), false);
}

// Refreshes a macro in place from the row with its uuid, so pointers to it stay valid. When there
// is no such row, for example for a macro not yet saved, it keeps its present values.
void MacrosSettings::reloadMacro(Macro *macro)
{
    SettingsBase *db = applicationDatabase();
    if (!db || !macro)
        return;
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(
        QStringLiteral("SELECT id, uuid, `index`, name, description, script, hidden, "
                       "controller_id, show, hot_key FROM macros WHERE uuid = :uuid"),
        { { QStringLiteral(":uuid"), macro->id().toString(QUuid::WithBraces) } }));
    if (!query->next())
        return;
    macro->setIndex(query->value(QStringLiteral("index")).toInt());
    macro->setName(query->value(QStringLiteral("name")).toString());
    macro->setDescription(query->value(QStringLiteral("description")).toString());
    macro->setScript(query->value(QStringLiteral("script")).toString());
    macro->setHidden(query->value(QStringLiteral("hidden")).toBool());
    macro->setShown(query->value(QStringLiteral("show")).toBool());
}

int MacrosSettings::saveMacro(MacroAction *macro, int controllerId, SettingsBase *database)
{
    SettingsBase *db = macrosDatabaseOr(database);
    if (!db || !macro)
        return 0;
    SettingsBase::Values values {
        { QStringLiteral(":uuid"), macro->id().toString(QUuid::WithBraces) },
        { QStringLiteral(":name"), macro->name() },
        { QStringLiteral(":index"), macro->index() },
        { QStringLiteral(":description"), macro->description() },
        { QStringLiteral(":script"), macro->script() },
        { QStringLiteral(":hidden"), macro->isHidden() },
        { QStringLiteral(":show"), macro->isShown() },
        { QStringLiteral(":hot_key"), portable(macro->keySequence()) },
    };
    // The base id only chooses the branch; the row itself is found by uuid, so a macro whose uuid
    // has changed would no longer find its row. controller_id is not in the statement, so an
    // update never moves a macro to another controller.
    if (macro->baseId() != 0) {
        db->executeCommand(
            QStringLiteral("UPDATE macros SET uuid = :uuid, `index` = :index, name = :name, "
                           "description = :description, script = :script, hidden = :hidden, "
                           "show = :show, hot_key =:hot_key WHERE uuid = :uuid"),
            values);
        return macro->baseId();
    }
    // A macro of no controller belongs to every controller: NULL.
    values.insert(QStringLiteral(":controller_id"),
        macro->controllerId() != 0 ? QVariant(controllerId) : QVariant(QVariant::Int));
    // By now controller_id holds the parameter or NULL: a macro of controller 3 saved with 7 goes
    // under 7, one of controller 0 gets NULL.
    const int id = db->executeInsert(
        QStringLiteral("INSERT INTO macros (controller_id, uuid, name, `index`, description, "
                       "script, hidden, show, hot_key) VALUES (:controller_id, :uuid, :name, "
                       ":index, :description, :script, :hidden, :show, :hot_key);"),
        values);
    macro->setBaseId(id);
    return id;
}

void MacrosSettings::removeMacro(int id)
{
    SettingsBase *db = applicationDatabase();
    if (!db)
        return;
    db->executeCommand(QStringLiteral("DELETE FROM macros WHERE id IN (:ids)"),
        { { QStringLiteral(":ids"), id } });
}

bool MacrosSettings::probeMacroExists(int id, SettingsBase *database)
{
    SettingsBase *db = macrosDatabaseOr(database);
    if (!db)
        return false;
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(
        QStringLiteral(
            "SELECT id, uuid, name, description, script FROM probe_macros WHERE id = :id"),
        { { QStringLiteral(":id"), id } }));
    return query->next();
}

// Saves under the id the macro already has; unlike saveMacro, nothing here hands a new id back.
// The caller must have set the base id that the row is to have.
void MacrosSettings::saveProbeMacro(MacroAction *macro, SettingsBase *database)
{
    SettingsBase *db = macrosDatabaseOr(database);
    if (!db || !macro)
        return;
    SettingsBase::Values values {
        { QStringLiteral(":id"), macro->baseId() },
        { QStringLiteral(":name"), macro->name() },
        { QStringLiteral(":description"), macro->description() },
        { QStringLiteral(":script"), macro->script() },
        { QStringLiteral(":hot_key"), portable(macro->keySequence()) },
    };
    // Passes db on, so that the check and the write hit the same database. An update keeps the
    // row's uuid.
    if (probeMacroExists(macro->baseId(), db)) {
        db->executeCommand(QStringLiteral("UPDATE probe_macros SET name = :name, description = "
                                          ":description, script = :script, hot_key = :hot_key "
                                          "WHERE id = :id"),
            values);
        return;
    }
    values.insert(QStringLiteral(":uuid"), macro->id().toString(QUuid::WithBraces));
    db->executeInsert(QStringLiteral("INSERT INTO probe_macros (id, uuid, name, description, "
                                     "script, hot_key) VALUES (:id, :uuid, :name, :description, "
                                     ":script, :hot_key);"),
        values);
}

bool MacrosSettings::toolChangeMacroExists(int id, SettingsBase *database)
{
    SettingsBase *db = macrosDatabaseOr(database);
    if (!db)
        return false;
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(
        QStringLiteral("SELECT id, uuid, name, description, script FROM tc_macros WHERE id = :id"),
        { { QStringLiteral(":id"), id } }));
    return query->next();
}

// Works like saveProbeMacro, but on tc_macros and without a hot key: the row goes under the
// macro's own base id, which must be set beforehand.
void MacrosSettings::saveToolChangeMacro(Macro *macro, SettingsBase *database)
{
    SettingsBase *db = macrosDatabaseOr(database);
    if (!db || !macro)
        return;
    SettingsBase::Values values {
        { QStringLiteral(":id"), macro->baseId() },
        { QStringLiteral(":name"), macro->name() },
        { QStringLiteral(":description"), macro->description() },
        { QStringLiteral(":script"), macro->script() },
    };
    if (toolChangeMacroExists(macro->baseId(), db)) {
        db->executeCommand(QStringLiteral("UPDATE tc_macros SET name = :name, description = "
                                          ":description, script = :script WHERE id = :id"),
            values);
        return;
    }
    values.insert(QStringLiteral(":uuid"), macro->id().toString(QUuid::WithBraces));
    db->executeInsert(QStringLiteral("INSERT INTO tc_macros (id, uuid, name, description, "
                                     "script) VALUES (:id, :uuid, :name, :description, :script);"),
        values);
}

// Gives one record per row, keyed by row id, with the probe columns as doubles. The map is empty
// without a database as well as for an empty table, so callers can't tell the two apart.
MacrosSettings::ProbeParams MacrosSettings::loadProbeParams()
{
    ProbeParams params;
    SettingsBase *db = applicationDatabase();
    if (!db)
        return params;
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(
        QStringLiteral("SELECT id, %1 FROM probe_params ").arg(probeColumnList(QString()))));
    while (query->next()) {
        QMap<QString, double> record;
        for (const ProbeColumn &column : probeColumns) {
            const QString name = QLatin1String(column.name);
            record.insert(name, probeValue(query->value(name), column.kind));
        }
        params.insert(query->value(QStringLiteral("id")).toInt(), record);
    }
    return params;
}

// Changes one cell of one row. The value is bound as it comes, without the conversion by kind that
// loading applies. False means no database, a refused column or a false result from the command.
bool MacrosSettings::setProbeParam(
    int id, const QString &column, const QVariant &value, SettingsBase *database)
{
    SettingsBase *db = macrosDatabaseOr(database);
    // The name goes into the statement itself, so only the table's own value
    // columns may pass.
    if (!db || !isProbeColumn(column))
        return false;
    return db->executeCommand(
        QStringLiteral("UPDATE probe_params SET %1 = :val WHERE id = :id").arg(column),
        { { QStringLiteral(":val"), value }, { QStringLiteral(":id"), id } });
}

// Only inserts, one row per entry with the entry's key as id, so rows already in the table are not
// updated; setProbeParam changes those.
void MacrosSettings::saveProbeParams(const ProbeParams &params, SettingsBase *database)
{
    SettingsBase *db = macrosDatabaseOr(database);
    if (!db)
        return;
    const QString sql = QStringLiteral("INSERT INTO probe_params (id, %1) VALUES (:id, %2)")
                            .arg(probeColumnList(QString()), probeColumnList(QStringLiteral(":")));
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        SettingsBase::Values values { { QStringLiteral(":id"), it.key() } };
        for (const ProbeColumn &column : probeColumns) {
            const QString name = QLatin1String(column.name);
            // A parameter the record lacks is stored as NULL, which loadProbeParams later reads as
            // 0. Each placeholder thus gets a value, however incomplete the record.
            const auto found = it.value().constFind(name);
            values.insert(QLatin1Char(':') + name,
                found == it.value().cend() ? QVariant(QVariant::Double) : QVariant(*found));
        }
        db->executeInsert(sql, values);
    }
}

// Reads the stored index, 0 when the file has none, and doesn't advance it; the caller has to
// store the next value with setNextMacroIndex.
int MacrosSettings::nextMacroIndex()
{
    const Settings settings(localSettingsPath());
    return settings.value(nextMacroIndexKey, 0).toInt();
}

void MacrosSettings::setNextMacroIndex(int index)
{
    Settings settings(localSettingsPath());
    settings.setValue(nextMacroIndexKey, index);
}

// Gives the settings file under m_folder, or under the working directory when m_folder is empty.
// nextMacroIndex and setNextMacroIndex both go through it, so they share one file as long as
// neither folder changes between the calls.
QString MacrosSettings::localSettingsPath() const
{
    // Against the working directory, not the application's folder: that is
    // where earlier releases kept it.
    const QDir folder(m_folder.isEmpty() ? QDir::currentPath() : m_folder);
    return folder.filePath(QStringLiteral("local/settings.ini"));
}
