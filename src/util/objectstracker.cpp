/*
 * Ties its own deletion to each object's destroyed signal, so it must be created with new.
 */
#include "objectstracker.h"

ObjectsTracker::ObjectsTracker(const QList<QObject *> &objects)
    : QObject(nullptr)
{
    for (QObject *object : objects) {
        if (object)
            connect(object, &QObject::destroyed, this, [this] { delete this; });
    }
}
