#pragma once

#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"

#include <QString>

// Makes the machine database refuse one kind of write (such as "BEFORE
// UPDATE ON tool_holders"), as a file another program locked or a full disk
// would; allowWrites takes the refusal back.
inline bool refuseWrites(const QString &when)
{
    return applicationDatabase()->executeCommand(
        QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
            .arg(when));
}

inline bool allowWrites()
{
    return applicationDatabase()->executeCommand(QStringLiteral("DROP TRIGGER IF EXISTS refuse;"));
}
