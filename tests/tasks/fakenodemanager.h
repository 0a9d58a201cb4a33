#pragma once

#include "controller/machinetype.h"
#include "machine/machinedescriptor.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/executivenode/tooldriver.h"

#include <QSignalSpy>

// Stands in for the application's node manager: a gantry machine and nodes
// made in memory, with the ids a test gives, instead of those loaded for a
// connected controller. Create it before the selectors that use it.
class FakeNodeManager
{
public:
    FakeNodeManager()
    {
        QSignalSpy tools(&descriptor, &machine::MachineDescriptor::availableToolsChanged);
        descriptor.setMachineType(machine::Gantry);
        // The tools are announced on a later turn; let that pass first.
        tools.wait();
    }

    executivenode::ExecutiveNode *add(
        int id, controller::Tool::ToolType type, bool pneumatic = false)
    {
        auto *node = new executivenode::ExecutiveNode(QStringLiteral("Node %1").arg(id), type);
        node->setId(id);
        if (pneumatic)
            node->setDriver(new executivenode::ToolDriverPneumatic);
        manager.addNode(node);
        return node;
    }

    machine::MachineDescriptor descriptor;
    ExecutiveNodeManager manager { nullptr };
};
