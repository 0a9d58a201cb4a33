#pragma once

#include "controller/tool.h"

#include <QList>
#include <QMap>
#include <QObject>

class SettingsBase;

namespace executivenode {
class ExecutiveNode;
}

// The store of executive nodes (table executive_node). A pneumatic node's
// bindings and macros are resolved against the command bindings and macros
// the application holds, so both must be loaded before the nodes. Holds
// nothing between calls; create one for each use.
class ExecutorsSettings : public QObject
{
    Q_OBJECT
public:
    enum class ToolTypes { Loadable, All };
    // Row ids of command bindings in the application's database to the ids
    // their copies have elsewhere; an id the map lacks stands for none (0).
    using BindingIds = QMap<int, int>;

    // The controller's nodes in the order the table yields them: outside
    // advanced mode only milling, laser, lathe and plasma nodes unless all
    // tool types are asked for (the others keep their rows). The caller owns
    // the nodes. Reads the application's database.
    QList<executivenode::ExecutiveNode *> loadNodes(
        int controllerId, ToolTypes toolTypes = ToolTypes::Loadable);
    // Inserts a new node (id 0) and gives it the new id, or updates its row,
    // which keeps its controller. A node whose driver is not pneumatic loses
    // the macros and bindings its driver still names. With bindingIds, the
    // binding ids written go through that map. The database defaults to the
    // application's. Returns the node's id, 0 when the insert failed.
    int saveNode(executivenode::ExecutiveNode *node, int controllerId,
        SettingsBase *database = nullptr, const BindingIds *bindingIds = nullptr);
    // The row and the macros and bindings of the node's driver; the object
    // stays.
    void deleteNode(executivenode::ExecutiveNode *node);
    void removeNodeMacrosAndBindings(executivenode::ExecutiveNode *node);

    static bool isToolTypeLoadable(controller::Tool::ToolType toolType);
};
