/*
 * Reads and writes rows of script_vars through the application's database, looked up anew in each
 * call. Lists pass through serialize() on the way in, and decoded() undoes that on the way out.
 * Without a database, writes do nothing and reads come back empty.
 */
#include "settings/database/scriptvarssettings.h"

#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"

#include <QDataStream>
#include <QSqlQuery>

#include <memory>

namespace {

// The cell's type alone decides: a blob is read as a serialized variant, while text and numbers
// pass through unchanged.
QVariant decoded(const QVariant &cell)
{
    if (cell.type() == QVariant::ByteArray)
        return ScriptVarsSettings::deserialize(cell.toByteArray());
    return cell;
}

} // namespace

void ScriptVarsSettings::setVar(const QString &name, const QVariant &value)
{
    SettingsBase *db = applicationDatabase();
    if (!db)
        return;
    QVariant stored = value;
    if (value.type() == QVariant::List || value.type() == QVariant::StringList)
        stored = serialize(value);
    const SettingsBase::Values values {
        { QStringLiteral(":name"), name },
        { QStringLiteral(":value"), stored },
    };
    // isValid() asks for a type, not for content: an empty list has become a non-empty stream and
    // is stored, while a typeless QVariant goes on to the DELETE.
    if (stored.isValid()) {
        // ON CONFLICT needs a unique name column; updating in place keeps the row's id.
        db->executeInsert(QStringLiteral("INSERT INTO script_vars (name, value)VALUES (:name, "
                                         ":value)ON CONFLICT(name) DO UPDATE SET value = "
                                         "excluded.value;"),
            values);
        return;
    }
    db->executeCommand(QStringLiteral("DELETE FROM script_vars WHERE name = :name"),
        { { QStringLiteral(":name"), name } });
}

QVariant ScriptVarsSettings::var(const QString &name)
{
    SettingsBase *db = applicationDatabase();
    if (!db)
        return QVariant();
    const std::unique_ptr<QSqlQuery> query(db->executeSelect(
        QStringLiteral("SELECT P.id, P.name, P.value FROM script_vars P WHERE name = :name;"),
        { { QStringLiteral(":name"), name } }));
    // A failed select also has no next row, so it looks like an unknown name.
    if (!query->next())
        return QVariant();
    return decoded(query->value(QStringLiteral("value")));
}

QHash<QString, QVariant> ScriptVarsSettings::vars()
{
    QHash<QString, QVariant> vars;
    SettingsBase *db = applicationDatabase();
    if (!db)
        return vars;
    const std::unique_ptr<QSqlQuery> query(
        db->executeSelect(QStringLiteral("SELECT P.id, P.name, P.value FROM script_vars P;")));
    while (query->next())
        vars.insert(query->value(QStringLiteral("name")).toString(),
            decoded(query->value(QStringLiteral("value"))));
    return vars;
}

QByteArray ScriptVarsSettings::serialize(const QVariant &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Pinned to the same version as in deserialize(), so that stored blobs stay readable when the
    // program runs on a newer Qt.
    stream.setVersion(QDataStream::Qt_5_13);
    stream << value;
    return bytes;
}

QVariant ScriptVarsSettings::deserialize(const QByteArray &bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_13);
    QVariant value;
    stream >> value;
    return value;
}
