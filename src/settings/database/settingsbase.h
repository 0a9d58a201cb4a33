#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSqlError>
#include <QString>
#include <QVariant>

#include <functional>

class QSqlDatabase;
class QSqlQuery;

// The one gateway to the machine database, an SQLite file under a named Qt
// SQL connection. Opening creates the file from the built-in template when it
// is missing, adds the tables and columns that the file lacks and fills new
// tables with their default rows.
//
// Every statement reopens the connection first, so a result must be read to
// its end before the next statement runs. A failed statement is logged and
// never thrown: a select then yields no rows and an insert gives 0.
class SettingsBase : public QObject
{
    Q_OBJECT

public:
    using Values = QMap<QString, QVariant>;

    ~SettingsBase() override;

    // A relative path lands under applicationDirectory(). An existing file, even an
    // empty one, is never replaced. With keepData false every table is emptied
    // and its id counter reset. Null when the database cannot be opened or
    // its upgrade cannot be written (the file then stays as it was); the
    // connection name is then free again. The caller owns the result.
    static SettingsBase *open(const QString &path, const QString &connectionName, bool keepData);

    // Runs sql with each value bound by its placeholder (":name") on the given
    // connection, or on this object's when it is null. The caller deletes the
    // query, executed or not.
    QSqlQuery *executeQuery(
        const QString &sql, const Values &values, QSqlDatabase *connection = nullptr);
    QSqlQuery *executeSelect(const QString &sql, const Values &values = Values());
    // The new row's id; 0 when nothing was inserted.
    int executeInsert(const QString &sql, const Values &values = Values());
    // True when the statement ran without error.
    bool executeCommand(const QString &sql, const Values &values = Values());
    // True when the statement ran and changed at least one row: an update or
    // a delete of a row that is gone reports false.
    bool executeChange(const QString &sql, const Values &values = Values());

    // Runs writes in one transaction: what they wrote is stored only when
    // they return true and the transaction commits, else none of it is.
    // Inside another such call the writes join the outer transaction, which
    // decides. False when the writes failed or were not stored.
    bool storeAllOrNothing(const std::function<bool()> &writes);
    // Runs writes in one transaction where one can start, else each statement
    // commits by itself as it would alone: every commit waits for the disk,
    // and a busy disk made dozens of them hold the GUI thread for seconds.
    // A failed statement fails alone; a commit that fails is logged.
    void storeTogether(const std::function<void()> &writes);

    // The error of the last statement, empty when it succeeded.
    QSqlError lastError() const { return m_lastError; }

    const QString &connectionName() const { return m_connectionName; }
    // The file behind the connection, as it was opened.
    QString filePath() const;
    // Where open() puts the file of this path.
    static QString absolutePath(const QString &path);

    bool columnExists(const QString &table, const QString &column);

    // uuid -> script of the macros that a default macro file (a resource or
    // any file) inserts into the table ("probe_macros", "tc_macros"). A
    // statement SQLite refuses gives nothing; of two for one uuid the later
    // wins.
    static QHash<QString, QString> defaultScripts(const QString &resource, const QString &table);

private:
    explicit SettingsBase(const QString &connectionName, QObject *parent = nullptr);

    // Brings an open file up to date, and empties it unless keepData: all
    // or nothing. False, with the reason logged, when it could not be written.
    bool prepareFile(QSqlDatabase &db, bool keepData);
    void createTables();
    // True only when the table was missing and its CREATE statement succeeded.
    bool createTableIfMissing(const QString &table, const QString &definition,
        QSqlDatabase &connection, const QStringList &existing);
    void addMissingColumns();
    void addColumn(const QString &table, const QString &column, const QString &type);
    void clearAllTables(QSqlDatabase &connection);

    void insertDefaultSecurity();
    // The empty password row into a security table that holds none.
    void insertMissingSecurity();
    void insertDefaultProbeMacros();
    void insertDefaultToolChangeMacros();
    void runDefaultScript(const QString &resource, const char *missingMessage);
    // Gives every default probe and tool-change macro whose script is still
    // the empty body of the first releases its real script; edited scripts
    // stay.
    void replaceEmptyMacros();
    void replaceEmptyDefaultMacros(
        const QString &table, const QString &emptyResource, const QString &realResource);

    QString m_connectionName;
    QSqlError m_lastError;
    // While the file is prepared, statements share the open connection and
    // its transaction instead of reopening it.
    bool m_holdOpen = false;
};
