#pragma once

#include "controller/tool.h"

#include <QList>
#include <QObject>

class MainSettings;

namespace executivenode {
class ExecutiveNode;
}

// The executive nodes of the connected controller and the active one, the
// working head the machine uses now. Activating a node configures the
// controller for it: its spindle or laser limits, the tool mode ($32) when
// the machine supports the node's tool, and on request a G92 shift by the
// difference of the two nodes' zero offsets. A setting the controller holds
// already is not written again, and no shift is sent when the offsets do not
// differ: the operator's own offset stays. The active node's id is
// remembered in the interface state and restored when nodes load again.
class ExecutiveNodeManager : public QObject
{
    Q_OBJECT
public:
    using ExecutiveNode = executivenode::ExecutiveNode;

    // settings is borrowed and must outlive the manager.
    explicit ExecutiveNodeManager(MainSettings *settings, QObject *parent = nullptr);
    ~ExecutiveNodeManager() override;

    // The one of the application's managers; null when there is none.
    static ExecutiveNodeManager *instance();

    ExecutiveNode *activeNode() const { return m_activeNode; }
    const QList<ExecutiveNode *> &nodes() const { return m_nodes; }
    // The first node of the whole list with the id, or null.
    ExecutiveNode *nodeById(int id) const;
    // The nodes whose tool the current machine supports, in list order.
    QList<ExecutiveNode *> availableNodes() const;
    QList<ExecutiveNode *> nodesByToolType(controller::Tool::ToolType toolType) const;

    // The connected controller's nodes replace the list; the remembered node,
    // else the first available one, becomes active.
    void loadNodes();
    // Takes ownership; nothing is written.
    void addNode(ExecutiveNode *node);
    // Deletes the node's row, its driver's macros and bindings and the
    // object. The active node stops being active first.
    void removeNode(int id);
    // Inserts or updates the node's row for the connected controller.
    void saveNode(ExecutiveNode *node);
    void removeNodeMacrosAndBindings(ExecutiveNode *node);
    // Milling, Laser and Lathe, then Plasma when the list holds it, stored
    // under the base work profile; nothing without one.
    bool createDefaultNodes(const QList<controller::Tool::ToolType> &toolTypes);
    // The controller's $31 and $30 become the node's limits when its tool
    // type is the controller's tool mode.
    void takeLimitsFromController(ExecutiveNode *node);

    // Nothing for null or the active node.
    void setActiveNode(ExecutiveNode *node, bool applyOffset);
    void activateNode(ExecutiveNode *node) { setActiveNode(node, true); }
    // Among the available nodes only.
    void setActiveNodeById(int id, bool applyOffset);
    void activateNodeById(int id) { setActiveNodeById(id, true); }

Q_SIGNALS:
    void nodesLoaded();
    void activeNodeChanged(executivenode::ExecutiveNode *node);

private:
    void restoreActiveNode();
    void createDefaultNode(controller::Tool::ToolType toolType);
    void sendToolLimits(const ExecutiveNode *node);
    void writeSetting(int key, int value);
    void rememberActiveNode(const ExecutiveNode *node);
    void correctControllerToolMode(const ExecutiveNode *node);
    void applyOffsetChange(const ExecutiveNode *previous, const ExecutiveNode *node);
    void sendCommand(const QString &text);
    bool isToolAvailable(controller::Tool::ToolType toolType) const;
    void clearNodes();

    MainSettings *m_settings;
    QList<ExecutiveNode *> m_nodes;
    ExecutiveNode *m_activeNode = nullptr;
};
