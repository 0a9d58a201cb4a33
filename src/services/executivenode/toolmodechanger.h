#pragma once

#include <QList>
#include <QObject>

namespace executivenode {
class ExecutiveNode;
}

// Brings pneumatic heads in and out by hand: activating a node sends its
// driver's activation macro once, deactivating sends the deactivation macro
// every time. Keeps the activated nodes, in order, without owning them; a
// node that is destroyed leaves the list.
class ToolModeChanger : public QObject
{
    Q_OBJECT
public:
    explicit ToolModeChanger(QObject *parent = nullptr);
    ~ToolModeChanger() override;

    // Nothing for null or a node already activated.
    void activate(executivenode::ExecutiveNode *node);
    // Sends even for a node that was never activated.
    void deactivate(executivenode::ExecutiveNode *node);

    const QList<executivenode::ExecutiveNode *> &activeNodes() const { return m_nodes; }

private:
    QList<executivenode::ExecutiveNode *> m_nodes;
};
