/*
 * Gives macros access to table cells by row position while holding them to the connected
 * controller's rows. Each call picks a database, lets describe() read the table's columns and
 * derive a scope, refuses what the scope or a key column forbids, and then builds its statements
 * from quoted names, row positions and bound values. Table supplies both the row condition and the
 * value bound to it. No state is kept between calls, so a position may mean another row once rows
 * are added or deleted.
 */
#include "databasescriptprovider.h"

#include "machine/applicationcontroller.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>
#include <optional>
#include <vector>

namespace {

const QLatin1String controllerColumn("controller_id");
const QLatin1String idColumn("id");
const QLatin1String controllersTable("controllers");
// The tool library, one for every controller of the station: the tool-change
// macros look tools up in it.
const QLatin1String toolLibraryTable("tool_database");

// What a macro may do with a table: its own controller's rows and the tool
// library, nothing else.
enum class Scope { None, Readable, Writable };

// The declared type is the text given when the table was created; set_param converts values by it.
struct Column
{
    QString name;
    QString declaredType;
};

// A table as the database describes it; its names are the database's own.
struct Table
{
    // Already quoted, so it goes into a statement as it stands.
    QString quotedName;
    std::vector<Column> columns;
    bool perController = false;
    // The controllers table: only the connected controller's own row.
    bool ownRowOnly = false;
    // A table that fits none of the cases in describe() keeps this scope and can be neither
    // counted, read nor written.
    Scope scope = Scope::None;

    // The first column whose name equals name, exactly or ignoring case.
    const Column *column(const QString &name, Qt::CaseSensitivity sensitivity) const
    {
        // The result points into columns, so it is valid only while the Table lives.
        for (const Column &column : columns) {
            if (column.name.compare(name, sensitivity) == 0)
                return &column;
        }
        return nullptr;
    }
    // " WHERE controller_id = :controllerId" for a per-controller table.
    QString condition() const
    {
        // In this table the row's own id is the controller's id. describe() sets at most one of
        // the two flags.
        if (ownRowOnly)
            return QStringLiteral(" WHERE id = :controllerId");
        return perController ? QStringLiteral(" WHERE controller_id = :controllerId") : QString();
    }
    SettingsBase::Values values() const
    {
        SettingsBase::Values bound;
        // Must mirror condition(): the value is bound exactly when the statement text holds the
        // placeholder.
        if (perController || ownRowOnly)
            bound.insert(QStringLiteral(":controllerId"), connectedControllerId());
        return bound;
    }
};

QString quoted(const QString &identifier)
{
    QString text = identifier;
    // Doubling embedded quotes keeps the whole name one identifier: a"b becomes "a""b".
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

SettingsBase *pick(SettingsBase *base) { return base ? base : applicationDatabase(); }

// Nothing for a table that does not exist: the pragma lists no column then.
std::optional<Table> describe(SettingsBase *db, const QString &tableName)
{
    if (!db || tableName.trimmed().isEmpty())
        return std::nullopt;
    Table table;
    table.quotedName = quoted(tableName);
    const std::unique_ptr<QSqlQuery> query(
        db->executeSelect(QStringLiteral("PRAGMA table_info(%1);").arg(table.quotedName)));
    while (query->next()) {
        Column column { query->value(QStringLiteral("name")).toString(),
            query->value(QStringLiteral("type")).toString() };
        // An exact match: a column spelled "Controller_Id" does not make the table per-controller,
        // and unless the table is one of the two named below, it stays closed.
        if (column.name == controllerColumn)
            table.perController = true;
        table.columns.push_back(std::move(column));
    }
    if (table.columns.empty())
        return std::nullopt;
    // Table names are compared as the database does, ignoring case.
    if (table.perController) {
        // The column decides before the name does, so a table with controller_id is writable,
        // within the controller's own rows, whatever it is called.
        table.scope = Scope::Writable;
    } else if (tableName.compare(controllersTable, Qt::CaseInsensitive) == 0) {
        table.ownRowOnly = true;
        table.scope = Scope::Readable;
    } else if (tableName.compare(toolLibraryTable, Qt::CaseInsensitive) == 0) {
        table.scope = Scope::Readable;
    }
    return table;
}

// The keys stay the station's: a macro that moved a row to another
// controller, or renumbered it, would reach past its own controller.
bool isKeyColumn(const QString &name, bool reading)
{
    // Reading refuses only controller_id, so a macro can read "id" but not write it. Case is
    // ignored because SQLite ignores it in column names; "ID" must not slip past.
    return name.compare(controllerColumn, Qt::CaseInsensitive) == 0
        || (!reading && name.compare(idColumn, Qt::CaseInsensitive) == 0);
}

std::optional<int> count(SettingsBase *db, const Table &table)
{
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(
        QStringLiteral("SELECT COUNT(*) FROM %1%2;").arg(table.quotedName, table.condition()),
        table.values()));
    // A count always yields one row, even for an empty table, so no row means the statement
    // failed.
    if (!query->next())
        return std::nullopt;
    return query->value(0).toInt();
}

// The row at index among the table's rows ordered by id.
QString rowSelector(const Table &table, int index)
{
    // With ids 3, 7 and 9, index 1 selects 7. The condition and order must match those in
    // read_param, or a macro would write another row than the one it read at the same index.
    return QStringLiteral("SELECT id FROM %1%2 ORDER BY id LIMIT 1 OFFSET %3")
        .arg(table.quotedName, table.condition())
        .arg(index);
}

} // namespace

int DatabaseScriptProvider::get_size(const QString &tableName, SettingsBase *base)
{
    SettingsBase *db = pick(base);
    const std::optional<Table> table = describe(db, tableName);
    // A closed table answers like a missing one.
    if (!table || table->scope == Scope::None)
        return -1;
    return count(db, *table).value_or(-1);
}

int DatabaseScriptProvider::get_size(const QString &tableName)
{
    return get_size(tableName, nullptr);
}

QVariant DatabaseScriptProvider::read_param(
    const QString &tableName, int index, const QString &paramName, SettingsBase *base)
{
    // SQLite treats a negative offset as 0, so without this test index -1 would read the first
    // row.
    if (index < 0)
        return {};
    SettingsBase *db = pick(base);
    const std::optional<Table> table = describe(db, tableName);
    if (!table || table->scope == Scope::None || isKeyColumn(paramName, true))
        return {};
    // Reading finds the column in any case, while set_param wants the exact spelling. The
    // statement then uses the database's own spelling.
    const Column *column = table->column(paramName, Qt::CaseInsensitive);
    if (!column)
        return {};
    const std::unique_ptr<QSqlQuery> query(
        db->executeSelect(QStringLiteral("SELECT %1 FROM %2%3 ORDER BY id LIMIT 1 OFFSET %4;")
                              .arg(quoted(column->name), table->quotedName, table->condition())
                              .arg(index),
            table->values()));
    // An index past the last row ends here, since the offset leaves no row.
    if (!query->next())
        return {};
    return query->value(0);
}

QVariant DatabaseScriptProvider::read_param(
    const QString &tableName, int index, const QString &paramName)
{
    return read_param(tableName, index, paramName, nullptr);
}

int DatabaseScriptProvider::set_param(const QString &tableName, int index, const QString &paramName,
    const QVariant &paramValue, SettingsBase *base)
{
    // Writes always go to the application's database.
    Q_UNUSED(base)
    if (index < 0)
        return 0;
    SettingsBase *db = applicationDatabase();
    const std::optional<Table> table = describe(db, tableName);
    // This also turns away the tool library and the controllers table, which are only readable.
    if (!table || table->scope != Scope::Writable || isKeyColumn(paramName, false))
        return 0;
    const Column *column = table->column(paramName, Qt::CaseSensitive);
    if (!column)
        return 0;
    QVariant value;
    // Undefined skips the conversion and stays invalid, to be written as NULL. A value that fails
    // to convert is refused instead, so a bad value cannot empty the cell.
    if (paramValue.isValid()) {
        value = convertValue(paramValue, typeOfDeclaration(column->declaredType));
        if (!value.isValid())
            return 0;
    }
    // Three rows accept index 0 to 2; anything higher is refused before an UPDATE runs.
    const std::optional<int> rows = count(db, *table);
    if (!rows || index >= *rows)
        return 0;
    SettingsBase::Values values = table->values();
    // An invalid value binds as NULL.
    values.insert(QStringLiteral(":paramValue"), value);
    // The subquery picks the row because SQLite accepts a LIMIT directly on UPDATE only in some
    // builds. It carries the controller condition too, so the controller's id is bound along with
    // the new value.
    const std::unique_ptr<QSqlQuery> query(db->executeQuery(
        QStringLiteral("UPDATE %1 SET %2 = :paramValue WHERE id IN (%3);")
            .arg(table->quotedName, quoted(column->name), rowSelector(*table, index)),
        values));
    // Success needs all three: the statement ran, the database reports no error and a row was
    // touched.
    return query->isActive() && !db->lastError().isValid() && query->numRowsAffected() > 0 ? 1 : 0;
}

int DatabaseScriptProvider::set_param(
    const QString &tableName, int index, const QString &paramName, const QVariant &paramValue)
{
    return set_param(tableName, index, paramName, paramValue, nullptr);
}

int DatabaseScriptProvider::typeOfDeclaration(const QString &declaredType)
{
    // The order of the tests matters, as the first match wins: "BIGINT" gives Int and
    // "VARCHAR(20)" QString, but "FLOATING POINT" gives Int because "point" contains "int".
    // "NUMERIC" matches nothing.
    const QString type = declaredType.toLower();
    if (type.contains(QLatin1String("int")))
        return QMetaType::Int;
    if (type.contains(QLatin1String("real")) || type.contains(QLatin1String("float"))
        || type.contains(QLatin1String("double")))
        return QMetaType::Double;
    if (type.contains(QLatin1String("text")) || type.contains(QLatin1String("char")))
        return QMetaType::QString;
    return QMetaType::UnknownType;
}

QVariant DatabaseScriptProvider::convertValue(const QVariant &value, int type)
{
    // A column of unknown type therefore takes only NULL from set_param, which does not convert
    // undefined.
    if (type == QMetaType::UnknownType)
        return {};
    if (value.userType() == type)
        return value;
    bool ok = false;
    switch (type) {
    case QMetaType::Double: {
        QString text = value.toString();
        // "1,5" becomes 1.5, but "1,234.5" turns into "1.234.5" and is refused.
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        const double number = text.toDouble(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int: {
        // Going through text refuses fractions instead of rounding them: 3.0 reads "3" and passes,
        // 2.5 does not. Numbers beyond the int range fail as well.
        const int number = value.toString().toInt(&ok, 10);
        return ok ? QVariant(number) : QVariant();
    }
    default:
        return {};
    }
}
