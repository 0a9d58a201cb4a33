/*
 * Runs SQL on one named SQLite connection and upgrades the file behind it when it is opened.
 * open() prepares the file in a single transaction and closes it; later statements pass through
 * executeQuery(), which reopens the connection unless m_holdOpen is set. The functions that start
 * a transaction set that flag while their statements run, because reopening would end the
 * transaction. Default macro files are split into statements, which are either run into the
 * database or loaded into one in memory for comparison with stored scripts.
 */
#include "settings/database/settingsbase.h"

#include "resources/defaultmacros.h"
#include "settings/database/embedfile.h"
#include "util/applicationdirectory.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace {

const QLatin1String sqliteDriver("QSQLITE");
const QLatin1String sequenceTable("sqlite_sequence");

// Through a save file, so that a write failing half-way leaves no broken file
// behind that later starts would take for a database.
void writeTemplate(const QString &path)
{
    // A failure is not reported: open() goes on, and SQLite then creates an empty file itself
    // where it can.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QByteArray bytes = config().toByteArray();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

} // namespace

SettingsBase::SettingsBase(const QString &connectionName, QObject *parent)
    : QObject(parent)
    , m_connectionName(connectionName)
{ }

SettingsBase::~SettingsBase()
{
    {
        // The inner block ends the handle's life before removeDatabase(), which would otherwise
        // warn that the connection is still in use. The false keeps Qt from opening it just to
        // close it.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString SettingsBase::absolutePath(const QString &path)
{
    // For example, "local/../a.db" is cleaned to "a.db" and, being relative, lands directly in the
    // application directory.
    const QString cleaned = QDir::cleanPath(path);
    if (QDir::isRelativePath(cleaned))
        return applicationDirectory() + QLatin1Char('/') + cleaned;
    return cleaned;
}

QString SettingsBase::filePath() const
{
    return QSqlDatabase::database(m_connectionName, false).databaseName();
}

SettingsBase *SettingsBase::open(const QString &path, const QString &connectionName, bool keepData)
{
    const QString fullPath = absolutePath(path);
    if (!QFile::exists(fullPath))
        writeTemplate(fullPath);

    // Owned from here on, so that a failed open deletes the object, whose destructor removes the
    // connection name.
    std::unique_ptr<SettingsBase> base(new SettingsBase(connectionName));
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(sqliteDriver, connectionName);
        db.setDatabaseName(fullPath);
        // The && chain touches the file's contents only when it really opened.
        opened = db.open() && !db.lastError().isValid() && base->prepareFile(db, keepData);
        db.close();
    }
    // The handle above is gone, so the destructor can free the name cleanly.
    if (!opened)
        return nullptr;
    return base.release();
}

bool SettingsBase::prepareFile(QSqlDatabase &db, bool keepData)
{
    // One transaction on one open connection: SQLite then reads its schema
    // once instead of after every statement, and a start cut off half-way
    // leaves the file as it was rather than tables without their defaults.
    if (!db.transaction()) {
        qCritical() << "SettingsBase: cannot start the upgrade of" << db.databaseName() << ":"
                    << db.lastError().text();
        return false;
    }
    m_holdOpen = true;
    // The order matters: the macro replacement reads the tables and columns made before it, and
    // the clearing comes last so that default rows inserted on the way go too. A statement failing
    // in between is logged without stopping the rest; only the commit decides the result.
    createTables();
    addMissingColumns();
    replaceEmptyMacros();
    if (!keepData)
        clearAllTables(db);
    m_holdOpen = false;
    if (db.commit())
        return true;
    qCritical() << "SettingsBase: the upgrade of" << db.databaseName()
                << "was not written:" << db.lastError().text();
    db.rollback();
    return false;
}

bool SettingsBase::storeAllOrNothing(const std::function<bool()> &writes)
{
    // A nested call neither commits nor rolls back. Its false undoes nothing by itself, so the
    // outer writes must pass it on to have everything dropped.
    if (m_holdOpen)
        return writes();
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.open() || !db.transaction()) {
        m_lastError = db.lastError();
        qCritical() << "SettingsBase: cannot start a transaction:" << m_lastError.text();
        return false;
    }
    // Statements reopen the connection, which would end the transaction.
    m_holdOpen = true;
    bool written = false;
    {
        // Clears the flag even when writes throws; left set, it would make later calls believe
        // they are nested.
        const auto release = qScopeGuard([this] { m_holdOpen = false; });
        written = writes();
    }
    if (written && db.commit())
        return true;
    // Only a failed commit is recorded here. When writes returned false, m_lastError keeps what
    // the last statement left.
    if (written) {
        m_lastError = db.lastError();
        qCritical() << "SettingsBase: the writes were not stored:" << m_lastError.text();
    }
    db.rollback();
    return false;
}

void SettingsBase::storeTogether(const std::function<void()> &writes)
{
    if (m_holdOpen) {
        writes();
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.open() || !db.transaction()) {
        qWarning() << "SettingsBase: the writes commit one by one:" << db.lastError().text();
        // With m_holdOpen still false, each statement reopens the connection and commits alone.
        writes();
        return;
    }
    m_holdOpen = true;
    {
        const auto release = qScopeGuard([this] { m_holdOpen = false; });
        writes();
    }
    if (db.commit())
        return;
    // Nothing is returned, so lastError() is the caller's only sign that all the writes were
    // dropped.
    m_lastError = db.lastError();
    qCritical() << "SettingsBase: the writes were not stored:" << m_lastError.text();
    db.rollback();
}

QSqlQuery *SettingsBase::executeQuery(
    const QString &sql, const Values &values, QSqlDatabase *connection)
{
    // Opened here rather than by fetching it open: every statement reopens the
    // connection anyway, and Qt would warn about a failure a second time.
    QSqlDatabase db = connection ? *connection : QSqlDatabase::database(m_connectionName, false);
    auto *query = new QSqlQuery(db);
    // QSqlDatabase::open() on an open SQLite connection closes it first, which ends a running
    // transaction and cuts off unread results. Hence it is skipped while m_holdOpen is set. When
    // opening fails, the caller still gets a query, an inactive one without rows.
    if (!(m_holdOpen && db.isOpen()) && !db.open()) {
        m_lastError = db.lastError();
        return query;
    }
    // Running a statement that did not prepare would only report "No query"
    // and hide the real error.
    if (query->prepare(sql)) {
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            query->bindValue(it.key(), it.value(), QSql::In);
        query->exec();
    }

    // Overwritten by every statement, also by a successful one, so an error must be read before
    // the next statement runs.
    m_lastError = query->lastError();
    if (m_lastError.isValid()) {
        qCritical() << "SettingsBase::executeQuery: " << m_lastError.text();
        qCritical() << "Query text:" << query->lastQuery();
        qCritical() << "SQLite error:" << m_lastError.databaseText();
        qCritical() << "Error code:" << m_lastError.nativeErrorCode();
    }
    return query;
}

QSqlQuery *SettingsBase::executeSelect(const QString &sql, const Values &values)
{
    return executeQuery(sql, values);
}

int SettingsBase::executeInsert(const QString &sql, const Values &values)
{
    const std::unique_ptr<QSqlQuery> query(executeQuery(sql, values));
    // A failed query has an invalid id, which toInt() turns into 0.
    return query->lastInsertId().toInt();
}

bool SettingsBase::executeCommand(const QString &sql, const Values &values)
{
    const std::unique_ptr<QSqlQuery> query(executeQuery(sql, values));
    return query->isActive();
}

bool SettingsBase::executeChange(const QString &sql, const Values &values)
{
    const std::unique_ptr<QSqlQuery> query(executeQuery(sql, values));
    // SQLite counts the rows matched, not the values that differ: writing the same text again is
    // true, while an UPDATE whose WHERE matches no row is false here but true in executeCommand().
    return query->isActive() && !m_lastError.isValid() && query->numRowsAffected() > 0;
}

void SettingsBase::clearAllTables(QSqlDatabase &connection)
{
    QStringList tables;
    {
        // The names are collected and the query is freed before the first DELETE, so that no read
        // is still open on the connection while its tables are emptied.
        const std::unique_ptr<QSqlQuery> query(
            executeQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"),
                Values(), &connection));
        while (query->next())
            tables << query->value(0).toString();
    }
    QSqlDriver *driver = connection.driver();
    for (const QString &table : qAsConst(tables)) {
        if (table == sequenceTable)
            continue;
        // The names come from the file itself, so they are quoted as names.
        executeCommand(QStringLiteral("DELETE FROM %1")
                           .arg(driver->escapeIdentifier(table, QSqlDriver::TableName)));
        // With seq at 0 the next AUTOINCREMENT id is 1. Here the table name is data to compare
        // with, so it is bound, not quoted.
        executeCommand(QStringLiteral("UPDATE sqlite_sequence SET seq = 0 WHERE name = :name"),
            { { QStringLiteral(":name"), table } });
    }
}

void SettingsBase::insertDefaultSecurity()
{
    executeCommand(QStringLiteral("INSERT INTO security(mprop_change_password) VALUES ('');"));
}

void SettingsBase::insertMissingSecurity()
{
    // Does nothing when a row exists, whatever its text, so it can be repeated without touching a
    // stored password.
    executeCommand(QStringLiteral("INSERT INTO security(mprop_change_password) SELECT '' "
                                  "WHERE NOT EXISTS (SELECT 1 FROM security);"));
}

void SettingsBase::insertDefaultProbeMacros()
{
    runDefaultScript(QStringLiteral(":/scripts/probe_macros.txt"), "Probe macro file not found");
}

void SettingsBase::insertDefaultToolChangeMacros()
{
    runDefaultScript(
        QStringLiteral(":/scripts/tool_chnage_macros.txt"), "Tool change macro file not found");
}

namespace {

// The statements of a default script, empty when the resource is missing.
QStringList defaultStatements(const QString &resource, const char *missingMessage)
{
    resources::initDefaultMacros();
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCritical("%s", missingMessage);
        return {};
    }
    QByteArray bytes = file.readAll();
    // Text from the first zero byte on is dropped.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    QStringList statements;
    // Split at a marker rather than at semicolons, which may also occur inside a macro's script.
    // Blank pieces, such as one after a final marker, are skipped.
    const QStringList pieces = QString::fromUtf8(bytes).split(QStringLiteral("__macro_splitter__"));
    for (const QString &piece : pieces) {
        const QString sql = piece.trimmed();
        if (!sql.isEmpty())
            statements << sql;
    }
    return statements;
}

} // namespace

void SettingsBase::runDefaultScript(const QString &resource, const char *missingMessage)
{
    for (const QString &sql : defaultStatements(resource, missingMessage))
        executeCommand(sql);
}

QHash<QString, QString> SettingsBase::defaultScripts(const QString &resource, const QString &table)
{
    // The statements are run into a database in memory: SQLite itself reads
    // the literals, so the texts compare exactly as they were stored.
    // Pages and the upgrade may read at the same time on their threads.
    static std::atomic<int> reads { 0 };
    // The counter makes each connection name unique, such as default_scripts_tc_macros_1 and then
    // default_scripts_tc_macros_2.
    const QString name = QStringLiteral("default_scripts_%1_%2").arg(table).arg(++reads);
    QHash<QString, QString> scripts;
    {
        QSqlDatabase memory = QSqlDatabase::addDatabase(sqliteDriver, name);
        memory.setDatabaseName(QStringLiteral(":memory:"));
        if (memory.open()) {
            QSqlQuery query(memory);
            // Both macro tables fit: their inserts name their columns.
            query.exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY "
                                      "AUTOINCREMENT, uuid VARCHAR(40), name VARCHAR(255), "
                                      "description VARCHAR(255), script TEXT, params_id int)")
                           .arg(table));
            const QString macroInsert = QStringLiteral("INSERT INTO \"%1\"").arg(table);
            for (const QString &sql : defaultStatements(resource, "Default macro file not found")) {
                // Only statements that begin with exactly this text, quotes included, are run;
                // others in the file are passed over.
                if (sql.startsWith(macroInsert) && !query.exec(sql))
                    qCritical() << "SettingsBase: default macro not readable:"
                                << query.lastError().text();
            }
            // In id order, a later row replaces an earlier one of the same uuid in the hash.
            query.exec(QStringLiteral("SELECT uuid, script FROM %1 ORDER BY id").arg(table));
            while (query.next())
                scripts.insert(query.value(0).toString(), query.value(1).toString());
            memory.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return scripts;
}

void SettingsBase::replaceEmptyDefaultMacros(
    const QString &table, const QString &emptyResource, const QString &realResource)
{
    const QHash<QString, QString> empty = defaultScripts(emptyResource, table);
    // Collected first and updated after the select is freed, since an update may reopen the
    // connection under it.
    std::vector<std::pair<QString, QString>> stale;
    {
        const std::unique_ptr<QSqlQuery> query(
            executeSelect(QStringLiteral("SELECT uuid, script FROM %1").arg(table)));
        while (query->next()) {
            const QString uuid = query->value(0).toString();
            const auto found = empty.constFind(uuid);
            if (found != empty.constEnd() && *found == query->value(1).toString())
                stale.emplace_back(uuid, *found);
        }
    }
    if (stale.empty())
        return;
    const QHash<QString, QString> real = defaultScripts(realResource, table);
    for (const auto &[uuid, oldScript] : stale) {
        // A uuid unknown to the real file gives an empty text, and the stored script then stays.
        const QString script = real.value(uuid);
        if (script.isEmpty() || script == oldScript)
            continue;
        // The script is compared again because a uuid alone may match several rows: of two rows
        // sharing one, an edited script stays and the empty one is replaced.
        executeCommand(QStringLiteral("UPDATE %1 SET script = :script "
                                      "WHERE uuid = :uuid AND script = :old")
                           .arg(table),
            { { QStringLiteral(":script"), script }, { QStringLiteral(":uuid"), uuid },
                { QStringLiteral(":old"), oldScript } });
    }
}

void SettingsBase::replaceEmptyMacros()
{
    replaceEmptyDefaultMacros(QStringLiteral("probe_macros"),
        QStringLiteral(":/scripts/probe_macros_empty.txt"),
        QStringLiteral(":/scripts/probe_macros.txt"));
    replaceEmptyDefaultMacros(QStringLiteral("tc_macros"),
        QStringLiteral(":/scripts/tool_chnage_macros_empty.txt"),
        QStringLiteral(":/scripts/tool_chnage_macros.txt"));
}
