/*
 * Builds a tool-table entry, storing each value as given without a range check. The default
 * constructor relies on the field initialisers for its zeros and empty description.
 */
#include "settings/records/tooltableentry.h"

ToolTableEntry::ToolTableEntry() = default;

ToolTableEntry::ToolTableEntry(int id, int controllerId, int toolNo, double length, double radius,
    double positionX, double positionY, double positionZ, double positionA,
    const QString &description)
    : m_id(id)
    , m_controllerId(controllerId)
    , m_toolNo(toolNo)
    , m_length(length)
    , m_radius(radius)
    , m_positionX(positionX)
    , m_positionY(positionY)
    , m_positionZ(positionZ)
    , m_positionA(positionA)
    , m_description(description)
{ }
