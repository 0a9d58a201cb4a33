/*
 * Turns holder numbers into table slots and finds a number for a new holder, from the numbers
 * alone, whatever the list's order.
 */
#include "tools/toolslots.h"

#include "settings/database/toolholderentry.h"

#include <QSet>

namespace toolslots {

int slotOf(const ToolHolderEntry &holder, int slotCount)
{
    const int number = holder.holderNo();
    return number >= 1 && number <= slotCount ? number : 0;
}

int firstFreeHolderNo(const QList<ToolHolderEntry> &holders)
{
    QSet<int> taken;
    for (const ToolHolderEntry &holder : holders)
        taken.insert(holder.holderNo());
    int number = 1;
    // Numbers 1, 2 and 4 give 3; an empty list gives 1.
    while (taken.contains(number))
        ++number;
    return number;
}

} // namespace toolslots
