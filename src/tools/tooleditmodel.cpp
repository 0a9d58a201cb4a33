/*
 * Keeps the unsaved-edits flag and signals only when it flips.
 */
#include "tools/tooleditmodel.h"

void ToolEditModel::setDirty(bool dirty)
{
    if (m_dirty == dirty)
        return;
    m_dirty = dirty;
    Q_EMIT dirtyChanged();
}
