#pragma once

#include <QList>

class ToolHolderEntry;

// The controller's tool table keeps the holders of its changer by number:
// holder N is slot N, whatever numbers the basket lacks. Both tool pages
// write and compare the table by this rule.
namespace toolslots {

// The holder's slot among the slotCount of the table; 0 when it has none.
int slotOf(const ToolHolderEntry &holder, int slotCount);

// The lowest number no holder has: a holder added to the basket fills the
// first gap, so that no two holders share a slot.
int firstFreeHolderNo(const QList<ToolHolderEntry> &holders);

} // namespace toolslots
