/*
 * Reads and writes the tool change parameters kept in tc_params. One table pairs each column with
 * its field, and the column lists, the bound values and the reading of rows are derived from it,
 * so SQL and record cannot drift apart. The basket size is kept aside: reading and updating a
 * record leave it out, and it has its own query and update. The methods take their database from
 * applicationDatabaseOr and give an empty, zero or false result when there is none.
 */
#include "settings/database/toolchangesettings.h"

#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <variant>

// Every column of tc_params with the field it holds, in the table's order.
struct ToolChangeParamsColumns
{
    using Field = std::variant<int ToolChangeParams::*, double ToolChangeParams::*,
        QString ToolChangeParams::*, bool ToolChangeParams::*>;
    // The field is a pointer to member, so the same entry serves for reading a value from a record
    // and for storing one into it.
    struct Column
    {
        // Used as the column name and, with ":" in front, as the placeholder, so it must match the
        // table definition exactly.
        const char *name;
        // The type of the member chooses the conversion when a row is read. A field of a further
        // type needs a new alternative in the variant and a branch in readTcRecord.
        Field field;
    };
    // The size must equal the number of entries. A larger one would leave entries without a name
    // at the end, and the lists would then contain empty column names.
    static const Column all[50];
};

// A new column needs a line here, the new size in both places, the field in the record and the
// column in the table itself.
const ToolChangeParamsColumns::Column ToolChangeParamsColumns::all[50] = {
    { "id", &ToolChangeParams::m_id },
    { "controller_id", &ToolChangeParams::m_controllerId },
    { "basket_size", &ToolChangeParams::m_basketSize },
    { "tc_type", &ToolChangeParams::m_tcType },
    { "basket_type", &ToolChangeParams::m_basketType },
    { "rotary_axis", &ToolChangeParams::m_rotaryAxis },
    { "carousel_x_mpos", &ToolChangeParams::m_carouselXMpos },
    { "carousel_y_mpos", &ToolChangeParams::m_carouselYMpos },
    { "carousel_z_mpos", &ToolChangeParams::m_carouselZMpos },
    { "lin_basket_location", &ToolChangeParams::m_linBasketLocation },
    { "lin_basket_orientation", &ToolChangeParams::m_linBasketOrientation },
    { "move_with_tool_offset_x", &ToolChangeParams::m_moveWithToolOffsetX },
    { "move_with_tool_offset_y", &ToolChangeParams::m_moveWithToolOffsetY },
    { "move_with_tool_offset_z", &ToolChangeParams::m_moveWithToolOffsetZ },
    { "move_without_tool_offset_x", &ToolChangeParams::m_moveWithoutToolOffsetX },
    { "move_without_tool_offset_y", &ToolChangeParams::m_moveWithoutToolOffsetY },
    { "move_without_tool_offset_z", &ToolChangeParams::m_moveWithoutToolOffsetZ },
    { "tool_ctrl_output_id", &ToolChangeParams::m_toolCtrlOutputId },
    { "tool_release_if_rly_on", &ToolChangeParams::m_toolReleaseIfRlyOn },
    { "need_check_tool_sensors", &ToolChangeParams::m_needCheckToolSensors },
    { "tool_catch_input_id", &ToolChangeParams::m_toolCatchInputId },
    { "tool_release_input_id", &ToolChangeParams::m_toolReleaseInputId },
    { "enable_blow_tool", &ToolChangeParams::m_enableBlowTool },
    { "blow_tool_output_id", &ToolChangeParams::m_blowToolOutputId },
    { "blow_tool_if_rly_on", &ToolChangeParams::m_blowToolIfRlyOn },
    { "enable_brush_control", &ToolChangeParams::m_enableBrushControl },
    { "brush_ctrl_output_id", &ToolChangeParams::m_brushCtrlOutputId },
    { "brush_up_if_rly_on", &ToolChangeParams::m_brushUpIfRlyOn },
    { "brush_up_input_id", &ToolChangeParams::m_brushUpInputId },
    { "brush_down_input_id", &ToolChangeParams::m_brushDownInputId },
    { "enable_tool_basket_control", &ToolChangeParams::m_enableToolBasketControl },
    { "basket_ctrl_output_id", &ToolChangeParams::m_basketCtrlOutputId },
    { "basket_open_if_rly_on", &ToolChangeParams::m_basketOpenIfRlyOn },
    { "basket_on_input_id", &ToolChangeParams::m_basketOnInputId },
    { "basket_off_input_id", &ToolChangeParams::m_basketOffInputId },
    { "probe_x_mpos", &ToolChangeParams::m_probeXMpos },
    { "probe_y_mpos", &ToolChangeParams::m_probeYMpos },
    { "probe_z_mpos", &ToolChangeParams::m_probeZMpos },
    { "probe_fast_rate", &ToolChangeParams::m_probeFastRate },
    { "probe_slow_rate", &ToolChangeParams::m_probeSlowRate },
    { "safe_z_pos", &ToolChangeParams::m_safeZPos },
    { "fast_rate_xy", &ToolChangeParams::m_fastRateXy },
    { "slow_rate_xy", &ToolChangeParams::m_slowRateXy },
    { "fast_rate_z", &ToolChangeParams::m_fastRateZ },
    { "slow_rate_z", &ToolChangeParams::m_slowRateZ },
    { "spindle_stop_timeout", &ToolChangeParams::m_spindleStopTimeout },
    { "manualtc_x_mpos", &ToolChangeParams::m_manualtcXMpos },
    { "manualtc_y_mpos", &ToolChangeParams::m_manualtcYMpos },
    { "manualtc_z_mpos", &ToolChangeParams::m_manualtcZMpos },
    { "manualtc_tlo_from_tool_db", &ToolChangeParams::m_manualtcTloFromToolDb },
};

namespace {

using Columns = ToolChangeParamsColumns;

// Compares the text and not the pointer, as equal literals need not share an address.
bool isId(const Columns::Column &c) { return qstrcmp(c.name, "id") == 0; }
bool isBasketSize(const Columns::Column &c) { return qstrcmp(c.name, "basket_size") == 0; }

// The read list has no basket size, the insert list no id, the update list
// neither.
QStringList columnNames(bool withId, bool withBasketSize)
{
    QStringList names;
    for (const Columns::Column &c : Columns::all) {
        // Of the 50 columns the read list keeps 49, the insert list 49 and the update list 48.
        if ((withId || !isId(c)) && (withBasketSize || !isBasketSize(c)))
            names << QLatin1String(c.name);
    }
    return names;
}

const QStringList &readList()
{
    // Built on the first call and shared from then on; the columns do not change while the program
    // runs.
    static const QStringList names = columnNames(true, false);
    return names;
}

const QStringList &insertList()
{
    // No id, so that SQLite assigns one. The basket size is included, since a new row has no
    // stored size to protect.
    static const QStringList names = columnNames(false, true);
    return names;
}

const QStringList &updateList()
{
    // Leaving out the basket size matters: a record that was read carries just its default size,
    // and writing that back would overwrite the stored one.
    static const QStringList names = columnNames(false, false);
    return names;
}

// Placeholder ":column" to the field's value, for the columns named.
SettingsBase::Values tcValues(const ToolChangeParams &record, const QStringList &names)
{
    SettingsBase::Values values;
    for (const Columns::Column &c : Columns::all) {
        const QString name = QLatin1String(c.name);
        if (!names.contains(name))
            continue;
        // The lambda is compiled once for each member type, so the QVariant keeps the type of the
        // field. For basket_size the pair is ":basket_size" and the record's number.
        values.insert(QLatin1Char(':') + name,
            std::visit([&record](auto member) { return QVariant(record.*member); }, c.field));
    }
    return values;
}

// A NULL reads as the zero of its type, not as the record's default.
ToolChangeParams readTcRecord(const QSqlQuery &query)
{
    ToolChangeParams record;
    for (const Columns::Column &c : Columns::all) {
        // The column is not in the read list, so the query has no such value. The record keeps the
        // size its default constructor gives it; the stored one comes from selectBasketSize.
        if (isBasketSize(c))
            continue;
        const QVariant value = query.value(QLatin1String(c.name));
        // Picks the conversion at compile time for the type of the field. The last branch takes
        // what is left of the variant, the QString fields.
        std::visit(
            [&record, &value](auto member) {
                using T = std::decay_t<decltype(record.*member)>;
                if constexpr (std::is_same_v<T, int>)
                    record.*member = value.toInt();
                else if constexpr (std::is_same_v<T, double>)
                    record.*member = value.toDouble();
                else if constexpr (std::is_same_v<T, bool>)
                    record.*member = value.toBool();
                else
                    record.*member = value.toString();
            },
            c.field);
    }
    return record;
}

// The condition is empty or a WHERE clause that starts with a space, because it is put directly
// after the table name. Its placeholders must be in values.
QList<ToolChangeParams> selectTcRecords(
    SettingsBase *database, const QString &condition, const SettingsBase::Values &values = {})
{
    QList<ToolChangeParams> records;
    // Without a database the result is an empty list, which a caller cannot tell from a table
    // without rows.
    SettingsBase *db = applicationDatabaseOr(database);
    if (!db)
        return records;
    // Rows are sorted by controller alone, so the order of several rows of one controller is not
    // fixed.
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(QStringLiteral("SELECT ")
            + readList().join(QStringLiteral(", ")) + QStringLiteral(" FROM tc_params") + condition
            + QStringLiteral(" ORDER BY controller_id;"),
        values));
    while (query->next())
        records << readTcRecord(*query);
    return records;
}

// The first column of the controller's first row.
QVariant firstTcValue(SettingsBase *database, const QString &sql, int controllerId)
{
    // The statement passed in must use ":controller_id", the one placeholder bound here.
    SettingsBase *db = applicationDatabaseOr(database);
    if (!db)
        return {};
    const std::unique_ptr<QSqlQuery> query(
        db->executeSelect(sql, { { QStringLiteral(":controller_id"), controllerId } }));
    // next() has to come first, as it moves the query onto the row. Without a row the QVariant is
    // invalid, which the callers turn into 0 or an empty text.
    return query->next() ? query->value(0) : QVariant();
}

bool runTcCommand(
    SettingsBase *database, const QString &sql, const SettingsBase::Values &values = {})
{
    SettingsBase *db = applicationDatabaseOr(database);
    // A missing database gives false without running anything.
    return db && db->executeCommand(sql, values);
}

} // namespace

ToolChangeParams::ToolChangeParams(int id, int controllerId, int basketSize)
    : m_id(id)
    , m_controllerId(controllerId)
    , m_basketSize(basketSize)
{ }

// The empty condition leaves the WHERE clause out.
QList<ToolChangeParams> ToolChangeParamsSettings::selectAll(SettingsBase *database)
{
    return selectTcRecords(database, QString());
}

// Returns a list because the table does not limit a controller to one row.
QList<ToolChangeParams> ToolChangeParamsSettings::selectByController(
    int controllerId, SettingsBase *database)
{
    return selectTcRecords(database, QStringLiteral(" WHERE controller_id = :controller_id"),
        { { QStringLiteral(":controller_id"), controllerId } });
}

// The record is const, so its own id stays 0 after the insert, and saving the same object twice
// adds two rows. A result of 0 also stands for a missing database.
int ToolChangeParamsSettings::insert(const ToolChangeParams &record, SettingsBase *database)
{
    SettingsBase *db = applicationDatabaseOr(database);
    if (!db)
        return 0;
    const QStringList &names = insertList();
    // The first ":" is in the opening text and the others come with the separator, giving
    // "(controller_id, basket_size, ...) VALUES (:controller_id, :basket_size, ...);". Both lists
    // come from the same names, so their order agrees.
    return db->executeInsert(QStringLiteral("INSERT INTO tc_params (")
            + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (:")
            + names.join(QStringLiteral(", :")) + QStringLiteral(");"),
        tcValues(record, names));
}

// Writes the fields to the row with the record's id, except for the id and the basket size.
// Returns that id on success and 0 otherwise, so that save gives a number either way.
int ToolChangeParamsSettings::update(const ToolChangeParams &record, SettingsBase *database)
{
    SettingsBase *db = applicationDatabaseOr(database);
    if (!db)
        return 0;
    QStringList assignments;
    // Yields parts such as "tc_type = :tc_type", which are joined with commas below.
    for (const QString &name : updateList())
        assignments << name + QStringLiteral(" = :") + name;
    SettingsBase::Values values = tcValues(record, updateList());
    // The update list has no id, so the placeholder of the WHERE clause must be added by hand.
    values.insert(QStringLiteral(":id"), record.id());
    const bool written = db->executeChange(QStringLiteral("UPDATE tc_params SET ")
            + assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE id = :id;"),
        values);
    return written ? record.id() : 0;
}

// An id of 0 marks a record that is not stored yet. SQLite starts its automatic ids at 1, so 0
// does not collide with a row it numbered itself.
int ToolChangeParamsSettings::save(const ToolChangeParams &record, SettingsBase *database)
{
    return record.id() == 0 ? insert(record, database) : update(record, database);
}

// Goes by the id alone; the other fields need not match the row.
void ToolChangeParamsSettings::remove(const ToolChangeParams &record, SettingsBase *database)
{
    deleteById(record.id(), database);
}

void ToolChangeParamsSettings::deleteById(int id, SettingsBase *database)
{
    runTcCommand(database, QStringLiteral("DELETE FROM tc_params WHERE id = :id"),
        { { QStringLiteral(":id"), id } });
}

// Removes however many rows the controller has, whereas deleteById goes for a single one.
void ToolChangeParamsSettings::deleteByController(int controllerId, SettingsBase *database)
{
    runTcCommand(database,
        QStringLiteral("DELETE FROM tc_params WHERE controller_id = :controller_id"),
        { { QStringLiteral(":controller_id"), controllerId } });
}

void ToolChangeParamsSettings::deleteAll(SettingsBase *database)
{
    runTcCommand(database, QStringLiteral("DELETE FROM tc_params;"));
}

// Gives 0 for a stored 0, a NULL, a missing row and a missing database alike; exists() tells
// whether there is a row.
int ToolChangeParamsSettings::selectBasketSize(int controllerId, SettingsBase *database)
{
    return firstTcValue(database,
        QStringLiteral("SELECT basket_size FROM tc_params WHERE controller_id = :controller_id"),
        controllerId)
        .toInt();
}

// Changes the size in the rows of the controller and adds none, so the row must have been inserted
// before. It goes by controller and not by record id, unlike update.
bool ToolChangeParamsSettings::updateBasketSize(
    int basketSize, int controllerId, SettingsBase *database)
{
    return runTcCommand(database,
        QStringLiteral(
            "UPDATE tc_params SET basket_size = :basket_size WHERE controller_id = :controller_id"),
        { { QStringLiteral(":basket_size"), basketSize },
            { QStringLiteral(":controller_id"), controllerId } });
}

// Fetches the one column without building a whole record. Empty when the controller has no row or
// the value is NULL.
QString ToolChangeParamsSettings::selectRotaryAxis(int controllerId, SettingsBase *database)
{
    return firstTcValue(database,
        QStringLiteral("SELECT rotary_axis FROM tc_params WHERE controller_id = :controller_id"),
        controllerId)
        .toString();
}

bool ToolChangeParamsSettings::exists(int controllerId, SettingsBase *database)
{
    // COUNT returns a row even when nothing matches, so a controller without parameters gives 0
    // and false. A missing database ends as 0 as well.
    return firstTcValue(database,
               QStringLiteral(
                   "SELECT COUNT(id) FROM tc_params WHERE controller_id = :controller_id;"),
               controllerId)
               .toInt()
        > 0;
}
