#pragma once

#include <QObject>
#include <QVariantList>

// The executive nodes as `$` lists them (`executors`, `current_executor`).
// The list itself stands above the script host, with the node manager and
// the programs whose axes a node maps.
class AExecutiveNodesList : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // One script object per available node, in the manager's order.
    virtual QVariantList entries() const = 0;
    // The entry of the active node; -1 when none is active or listed.
    virtual int activeIndex() const = 0;
};
