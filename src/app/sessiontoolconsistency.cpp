/*
 * Each change of the controller's configuration is handed to followToolMode, which compares the
 * tool mode with the active node and activates another node if they differ. The object keeps no
 * state of its own; it exists to tie the connection to the session's lifetime.
 */
#include "sessiontoolconsistency.h"

#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"

#include <QDebug>

namespace {

void followToolMode(const controller::config::Config *config, ExecutiveNodeManager *nodes,
    const controller::config::Config::SPtr &difference)
{
    // Only a difference that holds $32 is read, so the key is there.
    if (!nodes || !difference || !difference->contains(controller::config::ConfigKeys::TOOL_MODE))
        return;
    const controller::Tool::ToolType toolMode = config->toolMode();
    const executivenode::ExecutiveNode *active = nodes->activeNode();
    // Stops here when the two agree, which also ends the round trip after an activation. With no
    // active node at all, the search goes on.
    if (active && active->toolType() == toolMode)
        return;
    const QList<executivenode::ExecutiveNode *> candidates = nodes->nodesByToolType(toolMode);
    if (candidates.isEmpty()) {
        qDebug().noquote() << "[tool_cor] Can't find any executive node for tool mode"
                           << controller::Tool::enumeratorName(toolMode);
        return;
    }
    qDebug().noquote().nospace()
        << "[tool_cor] Correcting active executive node from controller tool mode ("
        << controller::Tool::enumeratorName(toolMode) << ")";
    // The manager's order decides: if three nodes have this tool, the first is taken.
    nodes->activateNode(candidates.constFirst());
}

} // namespace

SessionToolConsistency::SessionToolConsistency(controller::ControllerSession *session)
    : QObject(session)
{
    const controller::config::Config *config = session->controller()->config.object();
    ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance();
    // Having this object as context ends the connection when the session deletes it, so the
    // captured pointers are not used after that.
    connect(config, &controller::config::Config::changed, this,
        [config, nodes](const controller::config::Config::SPtr &difference) {
            followToolMode(config, nodes, difference);
        });
}
