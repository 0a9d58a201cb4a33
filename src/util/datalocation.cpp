/*
 * Picks the first non-blank local data folder in Qt's order, trimmed, or an empty string when
 * there is none.
 */
#include "datalocation.h"

#include <QStandardPaths>

QString dataLocation()
{
    const QStringList locations
        = QStandardPaths::standardLocations(QStandardPaths::AppLocalDataLocation);
    for (const QString &location : locations) {
        const QString trimmed = location.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return {};
}
