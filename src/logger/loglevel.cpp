/*
 * Ranks a message type by its position in the levels table; names are looked up through that rank,
 * so both functions agree on which types are known.
 */
#include "loglevel.h"

namespace logger {

int levelRank(int type)
{
    for (int rank = 0; rank < int(std::size(levels)); ++rank) {
        if (int(levels[rank]) == type)
            return rank;
    }
    return -1;
}

QString levelName(int type)
{
    switch (levelRank(type)) {
    case 0:
        return QStringLiteral("Debug");
    case 1:
        return QStringLiteral("Info");
    case 2:
        return QStringLiteral("Warning");
    case 3:
        return QStringLiteral("Critical");
    case 4:
        return QStringLiteral("Fatal");
    default:
        return QString();
    }
}

} // namespace logger
