/*
 * Registers an attribute during base construction, when its events object already exists but its
 * derived part does not.
 */
#include "attribute.h"

#include "attributestorage.h"

Attribute::Attribute(AttributeStorage *storage)
{
    if (storage)
        storage->addAttributes({ this });
}

Attribute::~Attribute() = default;
