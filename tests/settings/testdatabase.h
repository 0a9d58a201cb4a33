#pragma once

#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "support/tempapplicationdirectory.h"

#include <QVariantList>

#include <memory>

// A temporary application folder with the machine database in it, reachable
// by the stores through mainProvider(). Rows are checked through a connection
// of its own, so that what a test sees does not depend on the code under test.
class TestDatabase : public MainProvider
{
public:
    TestDatabase();
    ~TestDatabase() override;

    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString &name = QStringLiteral("config.db")) const;

    // Opens the database as the application does ("main", data kept).
    bool open(const QString &name = QStringLiteral("config.db"), bool keepData = true);
    void close() { m_base.reset(); }
    SettingsBase *database() const override { return m_base.get(); }

    // Runs statements on the file directly, for fixtures; false on an error.
    bool exec(const QStringList &statements, const QString &name = QStringLiteral("config.db"));
    QList<QVariantList> rows(
        const QString &sql, const QString &name = QStringLiteral("config.db")) const;
    QVariant value(const QString &sql, const QString &name = QStringLiteral("config.db")) const;
    QStringList column(const QString &sql, const QString &name = QStringLiteral("config.db")) const;
    QStringList columnNames(const QString &table) const;

private:
    support::TemporaryApplicationDirectory m_dir;
    std::unique_ptr<SettingsBase> m_base;
};
