#pragma once

#include <QList>
#include <QObject>

// Deletes itself as soon as the first of the tracked objects is destroyed.
// Used, through a QPointer, as the context of connections that must live only
// while all those objects live.
class ObjectsTracker : public QObject
{
    Q_OBJECT

public:
    // Null entries are skipped.
    explicit ObjectsTracker(const QList<QObject *> &objects);
};
