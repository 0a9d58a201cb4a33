#pragma once

#include <QString>

namespace controller::identification {

// The queries that identify a board after its reset, in the order they go.
// Besides the mobile app's lines, they are the only lines a controller gets
// before it has shown that it takes the station's framing.
inline const QString &serialNumberQuery()
{
    static const QString text = QStringLiteral("$458");
    return text;
}

inline const QString &modelIdQuery()
{
    static const QString text = QStringLiteral("$459");
    return text;
}

inline const QString &versionQuery()
{
    static const QString text = QStringLiteral("$I");
    return text;
}

inline bool isQuery(const QString &text)
{
    return text == serialNumberQuery() || text == modelIdQuery() || text == versionQuery();
}

} // namespace controller::identification
