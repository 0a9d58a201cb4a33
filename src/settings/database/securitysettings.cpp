#include "settings/database/securitysettings.h"

#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"

#include <QSqlQuery>

#include <memory>

SecuritySettings::SecuritySettings() = default;

SecuritySettings::~SecuritySettings() = default;

std::optional<QString> SecuritySettings::readPassword() const
{
    SettingsBase *db = applicationDatabase();
    if (!db)
        return std::nullopt;
    const std::unique_ptr<QSqlQuery> query(
        db->executeSelect(QStringLiteral("SELECT id, mprop_change_password FROM security ")));
    if (!query->isActive())
        return std::nullopt;
    QString text;
    if (query->next())
        text = query->value(QStringLiteral("mprop_change_password")).toString();
    return text;
}

bool SecuritySettings::writePassword(const QString &text)
{
    SettingsBase *db = applicationDatabase();
    if (!db)
        return false;
    // A null QString binds as NULL, which reads back as the empty text.
    const QVariant value = text.isNull() ? QVariant(QVariant::String) : QVariant(text);
    // A table without its row takes nothing: that is no success.
    return db->executeChange(
        QStringLiteral("UPDATE security SET mprop_change_password = :mprop_change_password "),
        { { QStringLiteral(":mprop_change_password"), value } });
}
