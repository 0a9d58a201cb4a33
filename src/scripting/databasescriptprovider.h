#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class SettingsBase;

// `$.dbtable`: counts, reads and writes rows of the machine database's tables
// by their position among the rows ordered by id. A table with a
// "controller_id" column shows only the rows of the controller connected now,
// so a macro reaches its own controller's rows and nothing else: besides
// those it may read the tool library ("tool_database") and its own row of
// "controllers", and no table else. No macro writes the "id" or
// "controller_id" column, nor reads "controller_id".
//
// Only tables that exist and their own columns are accepted, written into a
// statement as quoted identifiers; any other name is refused (-1, undefined,
// 0) before a statement runs. Stateless: names and types are looked up at
// every call. Failure shows only in the results. GUI thread only.
class DatabaseScriptProvider : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The rows of the table; -1 for a table that does not exist or a count
    // that fails.
    Q_INVOKABLE int get_size(const QString &tableName, SettingsBase *base);
    Q_INVOKABLE int get_size(const QString &tableName);
    // The column's value in the row at index; undefined (invalid) for an
    // unknown table or column, an index out of the rows or a failed read.
    Q_INVOKABLE QVariant read_param(
        const QString &tableName, int index, const QString &paramName, SettingsBase *base);
    Q_INVOKABLE QVariant read_param(const QString &tableName, int index, const QString &paramName);
    // Converts the value to the column's declared type and writes it into the
    // row at index; undefined writes NULL. 1 when the row was written; 0 when
    // the call was refused (unknown name, index out of the rows, a value the
    // column's type does not take, a column of no such type) or the database
    // refused the write.
    Q_INVOKABLE int set_param(const QString &tableName, int index, const QString &paramName,
        const QVariant &paramValue, SettingsBase *base);
    Q_INVOKABLE int set_param(
        const QString &tableName, int index, const QString &paramName, const QVariant &paramValue);

    // The value in the type (QMetaType::Int, Double or QString): a number text
    // for the numbers ("1,5" reads 1.5 for a double), any value as text for a
    // text. Invalid when it does not convert or for any other type.
    static QVariant convertValue(const QVariant &value, int type);
    // The type a column's declared type maps to; QMetaType::UnknownType for
    // none (BLOB, no declared type).
    static int typeOfDeclaration(const QString &declaredType);
};
