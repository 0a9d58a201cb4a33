// The tables of the machine database, their column upgrades and the moments
// their default rows go in.

#include "settings/database/settingsbase.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

namespace {

// The two texts are joined into one statement, so the first entry becomes "CREATE TABLE
// controllers(id INTEGER PRIMARY KEY AUTOINCREMENT, board_serial VARCHAR(40));". A table already
// in the file is left as it is, whatever its definition here says, so a new column for an existing
// table needs an entry in upgrades as well.
struct Table
{
    // Also decides in createTables which default rows follow. Renaming "security", "probe_params"
    // or "tc_macros" here without changing the comparison there would leave the new table empty.
    const char *name;
    // Placed between the parentheses unchanged: columns first and FOREIGN KEY clauses after them,
    // the order SQLite demands.
    const char *definition;
};

// In creation order. Tables are only ever added, and columns only appended.
const Table tables[] = {
    { "controllers", "id INTEGER PRIMARY KEY AUTOINCREMENT, board_serial VARCHAR(40)" },
    { "work_profile",
        "id INTEGER PRIMARY KEY AUTOINCREMENT, controller_id INTEGER, name TEXT, "
        "g0_velocity TEXT, acceleration TEXT, junction_deviation REAL, "
        "override_gcode_xy_feedrate INTEGER, xy_feed_rate INTEGER, base_profile INTEGER" },
    { "executive_node",
        "id INTEGER PRIMARY KEY AUTOINCREMENT, controller_id INTEGER, name VARCHAR(255), "
        "tool_type INTEGER, zero_offset VARCHAR(100), driver_type INTEGER, rotary_axis VARCHAR(1), "
        "x_axis VARCHAR(1), y_axis VARCHAR(1), vertical_axis VARCHAR(1), pin VARCHAR(3), "
        "activation_action INTEGER, activation_delay_before REAL, activation_delay_after REAL, "
        "activation_macro_bindings_id INTEGER, deactivation_action INTEGER, "
        "deactivation_delay_before REAL, deactivation_delay_after REAL, "
        "deactivation_macro_bindings_id INTEGER, work_profile_id INTEGER, "
        "bind_gcode_tool_number INTEGER, gcode_tool_number INTEGER, "
        "min_spindle_rpm INTEGER DEFAULT 0, max_spindle_rpm INTEGER DEFAULT 24000, "
        "min_laser_pwr INTEGER DEFAULT 0, max_laser_pwr INTEGER DEFAULT 1000, "
        "FOREIGN KEY(controller_id) REFERENCES controllers(id) ON DELETE CASCADE "
        "FOREIGN KEY(work_profile_id) REFERENCES work_profile(id)" },
    { "macros",
        "id INTEGER PRIMARY KEY AUTOINCREMENT, controller_id INTEGER, uuid VARCHAR(40), "
        "name VARCHAR(255), `index` INTEGER, description VARCHAR(255), script TEXT, "
        "hot_key VARCHAR(30), hidden INTEGER, show INTEGER, "
        "FOREIGN KEY(controller_id) REFERENCES controllers(id) ON DELETE CASCADE" },
    { "macrocalls",
        "id INTEGER PRIMARY KEY AUTOINCREMENT, controller_id INTEGER, uuid VARCHAR(40), "
        "`index` INTEGER, command VARCHAR(255), macros TEXT, enabled INTEGER, "
        "FOREIGN KEY(controller_id) REFERENCES controllers(id) ON DELETE CASCADE" },
    { "background_tasks",
        "id INTEGER PRIMARY KEY AUTOINCREMENT, controller_id INTEGER, uuid VARCHAR(40), "
        "frequency INTEGER, enabled INTEGER, description VARCHAR(255), "
        "FOREIGN KEY(controller_id) REFERENCES controllers(id) ON DELETE CASCADE" },
    { "security", "id INTEGER PRIMARY KEY AUTOINCREMENT, mprop_change_password TEXT" },
    { "gamepad_profile",
        "id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(40), active INTEGER, "
        "buttonA INTEGER, buttonB INTEGER, buttonY INTEGER, buttonX INTEGER, "
        "buttonStart INTEGER, buttonSelect INTEGER, buttonL1 INTEGER, buttonL2 INTEGER, "
        "buttonR1 INTEGER, buttonR2 INTEGER, axisLeft INTEGER, axisLeftYneg INTEGER, "
        "axisLeftYpos INTEGER, axisLeftXneg INTEGER, axisLeftXpos INTEGER, axisRight INTEGER, "
        "axisRightYneg INTEGER, axisRightYpos INTEGER, axisRightXneg INTEGER, "
        "axisRightXpos INTEGER, buttonUp INTEGER, buttonDown INTEGER, buttonLeft INTEGER, "
        "buttonRight INTEGER" },
    { "version", "id INTEGER PRIMARY KEY AUTOINCREMENT, version INTEGER" },
    { "script_vars",
        "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, value BLOB" },
    { "probe_macros",
        "id INTEGER PRIMARY KEY AUTOINCREMENT, uuid VARCHAR(40), name VARCHAR(255), "
        "description VARCHAR(255), script TEXT, params_id int" },
    { "probe_params",
        "id INTEGER PRIMARY KEY AUTOINCREMENT, search_dist REAL, second_point_offset REAL, "
        "size_x REAL, size_y REAL, tool_diam REAL, xy_fast_rate INTEGER, z_fast_rate INTEGER, "
        "search_rate INTEGER, slow_rate INTEGER, offset REAL, safe_z REAL, "
        "is_machine_safe_z INTEGER, pause REAL, zero_xy_after INTEGER, zero_z_after INTEGER, "
        "edge_offset INTEGER, cs_rotate_enable REAL, center_x REAL, center_y REAL, "
        "test_mode INTEGER, first_edge_start_point_dx REAL, first_edge_start_point_dy REAL, "
        "second_edge_start_point_dx REAL, second_edge_start_point_dy REAL, "
        "select_rotation_edge INTEGER" },
    { "tool_database",
        "id INTEGER PRIMARY KEY AUTOINCREMENT, tool_db_no INTEGER, length REAL, radius REAL, "
        "measured_length REAL, comment VARCHAR(255)" },
    { "tool_holders",
        "id INTEGER PRIMARY KEY AUTOINCREMENT, controller_id INTEGER, holder_no INTEGER, "
        "position_x REAL, position_y REAL, position_z REAL, position_rotary REAL, "
        "measured_length REAL, tool_db_id INTEGER, "
        "FOREIGN KEY(tool_db_id) REFERENCES tool_database(id)" },
    { "tc_params",
        "id INTEGER PRIMARY KEY AUTOINCREMENT, controller_id INTEGER, basket_size INTEGER, "
        "tc_type INTEGER, basket_type INTEGER, rotary_axis VARCHAR(4), carousel_x_mpos REAL, "
        "carousel_y_mpos REAL, carousel_z_mpos REAL, lin_basket_location INTEGER, "
        "lin_basket_orientation INTEGER, move_with_tool_offset_x REAL, "
        "move_with_tool_offset_y REAL, move_with_tool_offset_z REAL, "
        "move_without_tool_offset_x REAL, move_without_tool_offset_y REAL, "
        "move_without_tool_offset_z REAL, tool_ctrl_output_id INTEGER, "
        "tool_release_if_rly_on INTEGER, need_check_tool_sensors INTEGER, "
        "tool_catch_input_id INTEGER, tool_release_input_id INTEGER, enable_blow_tool INTEGER, "
        "blow_tool_output_id INTEGER, blow_tool_if_rly_on INTEGER, "
        "enable_brush_control INTEGER, brush_ctrl_output_id INTEGER, brush_up_if_rly_on INTEGER, "
        "brush_up_input_id INTEGER, brush_down_input_id INTEGER, "
        "enable_tool_basket_control INTEGER, basket_ctrl_output_id INTEGER, "
        "basket_open_if_rly_on INTEGER, basket_on_input_id INTEGER, basket_off_input_id INTEGER, "
        "probe_x_mpos REAL, probe_y_mpos REAL, probe_z_mpos REAL, probe_fast_rate INTEGER, "
        "probe_slow_rate INTEGER, safe_z_pos REAL, fast_rate_xy INTEGER, slow_rate_xy INTEGER, "
        "fast_rate_z INTEGER, slow_rate_z INTEGER, spindle_stop_timeout INTEGER, "
        "manualtc_x_mpos REAL, manualtc_y_mpos REAL, manualtc_z_mpos REAL, "
        "manualtc_tlo_from_tool_db INTEGER" },
    { "tc_macros",
        "id INTEGER PRIMARY KEY AUTOINCREMENT, uuid VARCHAR(40), name VARCHAR(255), "
        "description VARCHAR(255), script TEXT" },
};

// One column for a table that may have been created without it. Apart from probe_macros.hot_key,
// the entries repeat a column of the definitions above with the same type and default, and the two
// places must stay in step. probe_macros.hot_key stands in no definition, so even a new file gets
// it from here.
struct Column
{
    // Must be a table that exists by the time the upgrade runs; ALTER TABLE does not create one.
    const char *table;
    const char *name;
    // The type with its DEFAULT clause, if there is one. SQLite gives the default to rows that are
    // already there: an old executive_node row then reads 24000 for max_spindle_rpm, but NULL for
    // x_axis, which has no default.
    const char *type;
};

// Columns that earlier releases lacked, in the order they are added.
const Column upgrades[] = {
    { "macros", "hot_key", "VARCHAR(30)" },
    { "probe_macros", "hot_key", "VARCHAR(30)" },
    { "executive_node", "x_axis", "VARCHAR(1)" },
    { "executive_node", "y_axis", "VARCHAR(1)" },
    { "executive_node", "vertical_axis", "VARCHAR(1)" },
    { "executive_node", "min_spindle_rpm", "INTEGER DEFAULT 0" },
    { "executive_node", "max_spindle_rpm", "INTEGER DEFAULT 24000" },
    { "executive_node", "min_laser_pwr", "INTEGER DEFAULT 0" },
    { "executive_node", "max_laser_pwr", "INTEGER DEFAULT 1000" },
};

} // namespace

// Compares the list with the tables the file had at the start, creates the missing ones and fills
// three of them with default rows. Running it again on the same file finds the names in place and
// creates nothing.
void SettingsBase::createTables()
{
    // Open already, inside the upgrade's transaction: opening again would
    // end it.
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    // Taken once and not refreshed in the loop. On a new file it lacks "security", so the loop
    // inserts the default row and the check at the end is skipped; on an older file it is the
    // other way round. Asking the database again at the end would send a new file through both.
    const QStringList existing = db.tables(QSql::Tables);
    // The order matters for the defaults: insertDefaultProbeMacros runs at probe_params, and
    // probe_macros stands earlier in the list, so it has had its turn by then. With the two
    // swapped, a new file would reach that call before probe_macros exists.
    for (const Table &table : tables) {
        const QString name = QLatin1String(table.name);
        const bool created
            = createTableIfMissing(name, QLatin1String(table.definition), db, existing);
        if (!created)
            continue;
        // Default rows follow the creation of their table, so a table that
        // already exists, even empty, never gets them twice.
        if (name == QLatin1String("security"))
            insertDefaultSecurity();
        else if (name == QLatin1String("probe_params"))
            insertDefaultProbeMacros();
        else if (name == QLatin1String("tc_macros"))
            insertDefaultToolChangeMacros();
    }
    // A file from before the row, such as an early backup, gets it as well:
    // a password is stored into the row and never adds one.
    if (existing.contains(QLatin1String("security")))
        insertMissingSecurity();
}

// True only when the statement ran and the table is new. A listed table and a failed statement
// both give false, and createTables then adds no default rows.
bool SettingsBase::createTableIfMissing(const QString &table, const QString &definition,
    QSqlDatabase &connection, const QStringList &existing)
{
    // Looks at the caller's snapshot, which saves a query for each table. The comparison is exact,
    // including letter case.
    if (existing.contains(table))
        return false;
    // Runs on the connection handed in, so the new table belongs to the transaction open on it.
    // The definition has no placeholders, hence the empty Values. The pointer owns the query and
    // frees it on return, after its state has been read.
    const std::unique_ptr<QSqlQuery> query(executeQuery(QLatin1String("CREATE TABLE ") + table
            + QLatin1Char('(') + definition + QLatin1String(");"),
        Values(), &connection));
    // A name that differs only in letter case fails here as already existing;
    // counting that as created would add the defaults again at every start.
    return query->isActive();
}

// Asks before adding, because SQLite refuses a column that is already there and has no "IF NOT
// EXISTS" for columns. Columns added by one run are skipped by the next. The tables must exist
// first, so createTables has to come before this.
void SettingsBase::addMissingColumns()
{
    // SQLite puts an added column at the end of the table. An upgraded executive_node has x_axis
    // after its older columns, a new one has it right after rotary_axis, so queries must go by
    // column name and not by position.
    for (const Column &column : upgrades) {
        const QString table = QLatin1String(column.table);
        const QString name = QLatin1String(column.name);
        if (!columnExists(table, name))
            addColumn(table, name, QLatin1String(column.type));
    }
}

// Reads the real columns of the table instead of trusting a version number, so it works whichever
// release made the file.
bool SettingsBase::columnExists(const QString &table, const QString &column)
{
    const std::unique_ptr<QSqlQuery> query(
        executeSelect(QStringLiteral("PRAGMA table_info(%1);").arg(table)));
    while (query->next()) {
        if (query->value(QStringLiteral("name")).toString() == column)
            return true;
    }
    return false;
}

// Does not look whether the column is there; the caller does that with columnExists.
void SettingsBase::addColumn(const QString &table, const QString &column, const QString &type)
{
    // The three places are filled in one pass, giving for example "ALTER TABLE macros ADD COLUMN
    // hot_key VARCHAR(30)".
    executeCommand(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, type));
}
