/*
 * Replaces a tool mode that the current machine does not offer with the machine's first available
 * tool, written into the controller's configuration. The constructor connects both triggers to
 * check() and then runs it once, so a mismatch that already exists is corrected too.
 */
#include "toolconsistency.h"

#include "aapplication.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/controller.h"
#include "machine.h"
#include "machinedescriptor.h"

#include <QDebug>

ToolConsistency::ToolConsistency(controller::Controller *controller)
    : QObject(controller)
    , m_controller(controller)
{
    using controller::config::Config;
    m_descriptor = AApplication::instance()->machineDescriptor();
    connect(m_descriptor, &machine::MachineDescriptor::availableToolsChanged, this,
        &ToolConsistency::check);
    connect(m_controller->config.object(), &Config::changed, this,
        [this](const Config::SPtr &difference) {
            // A null difference, or one without the tool mode, leads to no check.
            if (difference && difference->contains(controller::config::ConfigKeys::TOOL_MODE))
                check();
        });
    check();
}

void ToolConsistency::check()
{
    const machine::Machine *machine = m_descriptor->machine();
    controller::config::Config *config = m_controller->config.object();
    // The configuration holds every known key; the guard keeps the typed read
    // from throwing inside a slot all the same.
    if (!machine || !config->contains(controller::config::ConfigKeys::TOOL_MODE))
        return;
    if (machine->isToolAvailable(config->toolMode()))
        return;
    const machine::ToolType tool = machine->firstAvailableTool();
    // With no tool to offer, the configured mode is left as it is.
    if (tool == controller::Tool::None) {
        qDebug() << "[tool_cor] Can't correct config tool from machine firstAvailableTool" << tool;
        return;
    }
    qDebug() << "[tool_cor] Correcting config tool from machine firstAvailableTool" << tool;
    // If this write raises Config::changed for the tool mode, check() is entered again and ends at
    // the isToolAvailable test once the new tool is accepted there.
    config->setToolMode(tool);
}
