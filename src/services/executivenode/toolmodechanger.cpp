/*
 * Sends a node's activation or deactivation macro to the controller and tracks which nodes are
 * active. The list changes before the macro goes out and records the request, not its result:
 * without a macro or a controller nothing is sent, yet the node is still added or removed.
 */
#include "toolmodechanger.h"

#include "controller/controller.h"
#include "executivenode.h"
#include "machine/applicationcontroller.h"
#include "machine/macro.h"
#include "tooldriver.h"

using executivenode::ExecutiveNode;

namespace {

// The macro's lines go into the controller's queue; nothing waits for them.
void sendScript(const Macro *macro)
{
    controller::Controller *cnc = applicationController();
    if (!macro || !cnc)
        return;
    cnc->sendMultiline(macro->script(), cnc->ownContext());
}

} // namespace

ToolModeChanger::ToolModeChanger(QObject *parent)
    : QObject(parent)
{ }

ToolModeChanger::~ToolModeChanger() = default;

void ToolModeChanger::activate(ExecutiveNode *node)
{
    if (!node || m_nodes.contains(node))
        return;
    m_nodes << node;
    // Clears earlier connections from this node, so exactly one destroyed handler is left after
    // the next line.
    disconnect(node, nullptr, this, nullptr);
    // The node is already being destroyed when this runs, so the pointer is only compared, not
    // followed.
    connect(node, &QObject::destroyed, this, [this, node] { m_nodes.removeOne(node); });
    sendScript(node->driver()->activationMacro());
}

void ToolModeChanger::deactivate(ExecutiveNode *node)
{
    if (!node)
        return;
    m_nodes.removeOne(node);
    disconnect(node, nullptr, this, nullptr);
    sendScript(node->driver()->deactivationMacro());
}
