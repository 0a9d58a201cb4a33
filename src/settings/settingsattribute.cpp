/*
 * Walks an attribute storage's direct children and persists those that are SavedAttributes.
 */
#include "settingsattribute.h"

void SettingsAttributeStorage::save(SettingsStorage *storage) const
{
    for (Attribute *child : children()) {
        if (auto *saved = dynamic_cast<SavedAttribute *>(child))
            saved->persist(storage);
    }
}
