/*
 * Runs raw SQL on a SQLite file, so that a test can plant rows and read them back. The constructor
 * opens a connection named after the file, the methods look it up by that name, and the destructor
 * drops it. Keep one object per file alive at a time, as a second would take over the name.
 */
#pragma once

#include "settings/database/settingsbase.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

inline const QString liveDatabase = QStringLiteral("config.db");

// Statements on a database file through a connection of the test's own, so
// that fixtures and checks do not go through the code under test.
class Sql
{
public:
    explicit Sql(const QString &file = liveDatabase)
        : m_name(QStringLiteral("check_") + file)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(SettingsBase::absolutePath(file));
        db.open();
    }
    ~Sql() { QSqlDatabase::removeDatabase(m_name); }

    int exec(const QString &sql)
    {
        // The query and its database handle end with the method: Qt wants none in use when the
        // destructor removes the connection.
        QSqlQuery query(QSqlDatabase::database(m_name));
        if (!query.exec(sql))
            qWarning() << query.lastError().text() << sql;
        // A failed statement has no insert id, so it returns 0.
        return query.lastInsertId().toInt();
    }
    QVariant value(const QString &sql)
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        query.exec(sql);
        return query.next() ? query.value(0) : QVariant();
    }
    QStringList column(const QString &sql)
    {
        QStringList values;
        QSqlQuery query(QSqlDatabase::database(m_name));
        query.exec(sql);
        while (query.next())
            values << query.value(0).toString();
        return values;
    }

private:
    QString m_name;
};
