#pragma once

#include <QHash>
#include <QObject>

#include <optional>

class SettingsBase;

// The radius of a tool by its number, in millimetres; empty when the tool
// has none.
class IToolRadiusProvider : public QObject
{
public:
    using QObject::QObject;

    virtual std::optional<float> toolRadius(unsigned number) = 0;
};

// Reads radii from the tool database, each number once for the provider's
// life: a run sees the radii as they were when it first asked.
class DBToolRadiusProvider : public IToolRadiusProvider
{
public:
    // The database defaults to the application's.
    explicit DBToolRadiusProvider(QObject *parent = nullptr, SettingsBase *database = nullptr);

    std::optional<float> toolRadius(unsigned number) override;

private:
    SettingsBase *m_database;
    QHash<unsigned, std::optional<float>> m_radii;
};
