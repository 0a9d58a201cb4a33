/*
 * Gives the settings tests a database in a temporary folder and a second way to look into it. The
 * code under test works through the base held by open(), while exec() and rows() each open the
 * file on a short-lived connection of their own. The other readers are built on rows() and only
 * reshape its result.
 */
#include "testdatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {

// One fixed name for all connections, so withConnection() must not be called from inside its own
// work.
const QString inspection = QStringLiteral("inspection");

// Runs work on a connection of its own to the file, then frees the name.
template <typename Work> void withConnection(const QString &file, Work work)
{
    {
        // The inner block destroys the handle before removeDatabase(), which otherwise warns that
        // the connection is still in use. For the same reason work must not keep a copy of db or a
        // query.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), inspection);
        db.setDatabaseName(file);
        if (db.open())
            work(db);
        else
            qWarning() << "cannot open" << file << db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(inspection);
}

} // namespace

TestDatabase::TestDatabase() = default;

// The database goes before the folder it lives in.
TestDatabase::~TestDatabase() { m_base.reset(); }

QString TestDatabase::path(const QString &name) const { return m_dir.filePath(name); }

bool TestDatabase::open(const QString &name, bool keepData)
{
    // Closes the previous base before the next one opens, so the two never hold the same file at
    // once.
    m_base.reset();
    m_base.reset(SettingsBase::open(name, QStringLiteral("main"), keepData));
    return m_base != nullptr;
}

// A failing statement is logged and the following ones still run; those that worked stay applied.
bool TestDatabase::exec(const QStringList &statements, const QString &name)
{
    bool ok = true;
    withConnection(path(name), [&](QSqlDatabase &db) {
        for (const QString &sql : statements) {
            QSqlQuery query(db);
            if (!query.exec(sql)) {
                qWarning() << sql << query.lastError().text();
                ok = false;
            }
        }
    });
    return ok;
}

// NULL reads as an invalid QVariant, so expected rows can say QVariant().
QList<QVariantList> TestDatabase::rows(const QString &sql, const QString &name) const
{
    // Stays empty when the file cannot be opened or the query fails, so only the logged warning
    // tells this from a query without rows.
    QList<QVariantList> result;
    withConnection(path(name), [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        if (!query.exec(sql))
            qWarning() << sql << query.lastError().text();
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << (query.isNull(i) ? QVariant() : query.value(i));
            result << row;
        }
    });
    return result;
}

// The first column of the first row. No row at all and a stored NULL both give an invalid
// QVariant.
QVariant TestDatabase::value(const QString &sql, const QString &name) const
{
    const QList<QVariantList> all = rows(sql, name);
    return all.isEmpty() ? QVariant() : all.first().value(0);
}

// The first column of each row as text; NULL becomes an empty string.
QStringList TestDatabase::column(const QString &sql, const QString &name) const
{
    QStringList values;
    for (const QVariantList &row : rows(sql, name))
        values << row.value(0).toString();
    return values;
}

QStringList TestDatabase::columnNames(const QString &table) const
{
    QStringList names;
    // Column 1 of table_info is the column's name. An unknown table yields no rows, hence an empty
    // list.
    for (const QVariantList &row : rows(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        names << row.value(1).toString();
    return names;
}
