#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The store of the password text that locks the controller properties
// (table security). It keeps the text it is given and knows nothing of
// passwords. Holds nothing between calls; create one for each use.
class SecuritySettings : public QObject
{
    Q_OBJECT
public:
    // Over the application's database.
    SecuritySettings();
    ~SecuritySettings() override;

    // The text of the first row: empty when it is empty or null, or when the
    // table holds no row. Nothing when the table cannot be read, so that a
    // broken table is never taken for "no password".
    std::optional<QString> readPassword() const;
    // Sets the text of every row; a null text stores NULL. Rows are never
    // added. False when the statement failed or the table holds no row.
    bool writePassword(const QString &text);
};
