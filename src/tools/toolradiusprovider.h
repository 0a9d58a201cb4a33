#pragma once

#include "util/typeid.h"

#include <QHash>
#include <QObject>

#include <optional>

class SettingsBase;

// The radius of a tool by its number, in millimetres; empty when the tool
// has none.
class IToolRadiusProvider : public QObject
{
public:
    // The key of the provider in a run's context.
    CNC_TYPE_ID(IToolRadiusProvider, 0xade48ee43a39767eull)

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
