/*
 * Copies carry over the six values only: a QObject can't be copied, so each new object starts
 * without a parent.
 */
#include "coordinates.h"

#include <QDebug>

Coordinates::Coordinates()
    : QObject(nullptr)
{ }

Coordinates::Coordinates(const Coordinates &other)
    : QObject(nullptr)
    , m_values(other.m_values)
{ }

Coordinates::Coordinates(const Vector6D &values)
    : QObject(nullptr)
    , m_values(values)
{ }

void Coordinates::assign(const Coordinates &other) { m_values = other.m_values; }

QDebug operator<<(QDebug debug, const Coordinates &coordinates)
{
    // Restores the caller's spacing, which nospace() changes.
    QDebugStateSaver saver(debug);
    debug.nospace() << "Coordinates{ " << coordinates.values() << " }";
    return debug;
}
