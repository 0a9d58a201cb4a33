/*
 * Answers radius requests from a cache and asks the tool database only on a number's first
 * request.
 */
#include "toolradiusprovider.h"

#include "tooldbentry.h"

#include <limits>

DBToolRadiusProvider::DBToolRadiusProvider(QObject *parent, SettingsBase *database)
    : IToolRadiusProvider(parent)
    , m_database(database)
{ }

std::optional<float> DBToolRadiusProvider::toolRadius(unsigned number)
{
    const auto cached = m_radii.constFind(number);
    if (cached != m_radii.constEnd())
        return *cached;
    std::optional<float> radius;
    // A number past int is no tool's: the table keeps ints.
    if (number <= unsigned(std::numeric_limits<int>::max())) {
        const QList<ToolDbEntry> rows = ToolDbEntry::selectByNumber(int(number), m_database);
        if (!rows.isEmpty())
            radius = float(rows.first().radius());
    }
    // An empty result is kept too, so a number without a tool costs one query, not one per
    // request.
    m_radii.insert(number, radius);
    return radius;
}
