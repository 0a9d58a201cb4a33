#pragma once

#include "util/attributestorage.h"

#include <QList>
#include <QString>

namespace controller {

// The settings of one background task: a macro run a number of times per
// second while the controller is connected and the task is enabled.
class BackgroundTaskAttributes : public AttributeStorage
{
public:
    BackgroundTaskAttributes();
    // Fresh attributes with the other's values.
    BackgroundTaskAttributes(const BackgroundTaskAttributes &other);
    BackgroundTaskAttributes &operator=(const BackgroundTaskAttributes &other);

    bool operator==(const BackgroundTaskAttributes &other) const { return equals(other); }
    bool operator!=(const BackgroundTaskAttributes &other) const { return !equals(other); }

    // The database row.
    BaseAttribute<int> id { this, 0 };
    // The macro to run.
    BaseAttribute<QString> uuid { this };
    // Runs per second.
    BaseAttribute<int> frequency { this, 0 };
    BaseAttribute<bool> enabled { this, false };
    BaseAttribute<QString> description { this };
};

using BackgroundTaskList = QList<BackgroundTaskAttributes>;

// Each task carries its own attribute objects, so a held list must not share
// them with the caller's: it takes a copy of every task at once.
inline void storeAttributeValue(BackgroundTaskList &target, const BackgroundTaskList &source)
{
    target = source;
    target.detach();
}

// Setting a list equal task by task to the held one changes nothing.
using BackgroundTasksAttribute = BaseAttribute<BackgroundTaskList>;

} // namespace controller
