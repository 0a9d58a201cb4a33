#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

// The store of the macros' named variables (table script_vars). Variant and
// string lists are kept as their QVariant data stream; every other value as
// the database keeps it. Holds nothing between calls; create one for each
// use. Always on the application's database.
class ScriptVarsSettings
{
public:
    // Stores the value under the name, keeping the row of a stored name; a
    // value without type deletes the name.
    void setVar(const QString &name, const QVariant &value);
    // Invalid when the name is not stored.
    QVariant var(const QString &name);
    QHash<QString, QVariant> vars();

    // The value as a QVariant in a big-endian data stream of Qt 5.13.
    static QByteArray serialize(const QVariant &value);
    static QVariant deserialize(const QByteArray &bytes);
};
