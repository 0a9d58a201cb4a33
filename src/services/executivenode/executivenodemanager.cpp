/*
 * Keeps the executive nodes of the connected controller and decides which one is active. Loading
 * replaces the whole list and activates the remembered node, or the first available one.
 * Activation is the central path: it writes the node's limits and tool mode to the controller,
 * stores the choice in the settings, shifts the work zero if asked, and only then tells the
 * listeners. The manager owns its nodes, so pointers handed out die with a reload or a removal.
 */
#include "executivenodemanager.h"

#include "controller/axes.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "controller/workposition.h"
#include "executivenode.h"
#include "machine/applicationcontroller.h"
#include "machine/machine.h"
#include "machine/machinedescriptor.h"
#include "services/executivenode/executorssettings.h"
#include "services/workprofilemanager.h"
#include "settings/mainsettings.h"

#include <QDebug>

#include <stdexcept>

using controller::Tool;
using executivenode::ExecutiveNode;
using Keys = controller::config::ConfigKeys;

namespace {

// The manager constructed last, borrowed; null while there is none.
ExecutiveNodeManager *theManager = nullptr;

controller::config::Config *applicationConfig()
{
    const controller::Controller *cnc = applicationController();
    return cnc ? cnc->config.object() : nullptr;
}

} // namespace

ExecutiveNodeManager::ExecutiveNodeManager(MainSettings *settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    theManager = this;
    // Listeners may take the change queued, or through a spy.
    qRegisterMetaType<ExecutiveNode *>("executivenode::ExecutiveNode*");
}

ExecutiveNodeManager::~ExecutiveNodeManager()
{
    clearNodes();
    // A manager constructed later has taken the pointer over and must keep it when an older one
    // goes.
    if (theManager == this)
        theManager = nullptr;
}

ExecutiveNodeManager *ExecutiveNodeManager::instance() { return theManager; }

// Searches every loaded node, whether or not the machine has its tool. Nodes not yet saved share
// the id 0, so only the first of them can be found that way.
ExecutiveNode *ExecutiveNodeManager::nodeById(int id) const
{
    for (ExecutiveNode *node : m_nodes) {
        if (node->id() == id)
            return node;
    }
    return nullptr;
}

QList<ExecutiveNode *> ExecutiveNodeManager::availableNodes() const
{
    QList<ExecutiveNode *> available;
    for (ExecutiveNode *node : m_nodes) {
        if (isToolAvailable(node->toolType()))
            available << node;
    }
    return available;
}

// Starts from the available nodes, so a type the machine does not offer gives an empty list even
// when nodes of that type are loaded.
QList<ExecutiveNode *> ExecutiveNodeManager::nodesByToolType(Tool::ToolType toolType) const
{
    QList<ExecutiveNode *> found;
    const QList<ExecutiveNode *> available = availableNodes();
    for (ExecutiveNode *node : available) {
        if (node->toolType() == toolType)
            found << node;
    }
    return found;
}

void ExecutiveNodeManager::loadNodes()
{
    // This also resets the active node to null. Without that, setActiveNode could not tell a fresh
    // start from a repeat, and the node would be compared with a deleted object.
    clearNodes();
    m_nodes = ExecutorsSettings().loadNodes(connectedControllerId());
    for (ExecutiveNode *node : qAsConst(m_nodes))
        node->setParent(this);
    // Runs before nodesLoaded, so a listener hears of the active node first and of the finished
    // list second; the list is already filled by then.
    restoreActiveNode();
    Q_EMIT nodesLoaded();
}

// Takes ownership but writes nothing to the database; saveNode does that. A node already in the
// list is left alone, as a second entry would be deleted twice by clearNodes.
void ExecutiveNodeManager::addNode(ExecutiveNode *node)
{
    if (!node || m_nodes.contains(node))
        return;
    node->setParent(this);
    m_nodes << node;
}

void ExecutiveNodeManager::removeNode(int id)
{
    ExecutiveNode *node = nodeById(id);
    if (!node)
        return;
    // No pointer to a deleted node may stay active.
    if (node == m_activeNode)
        m_activeNode = nullptr;
    // The row goes first, while the node it is identified by still exists; the object is deleted
    // last, once nothing here refers to it.
    ExecutorsSettings().deleteNode(node);
    m_nodes.removeOne(node);
    delete node;
}

void ExecutiveNodeManager::saveNode(ExecutiveNode *node)
{
    ExecutorsSettings().saveNode(node, connectedControllerId());
}

void ExecutiveNodeManager::removeNodeMacrosAndBindings(ExecutiveNode *node)
{
    ExecutorsSettings().removeNodeMacrosAndBindings(node);
}

// Milling, laser and lathe nodes are made whatever the list holds; it decides only about plasma.
// The nodes are written to the database and not added to the loaded list, so they appear with the
// next loadNodes.
bool ExecutiveNodeManager::createDefaultNodes(const QList<Tool::ToolType> &toolTypes)
{
    createDefaultNode(Tool::Milling);
    createDefaultNode(Tool::Laser);
    createDefaultNode(Tool::Lathe);
    if (toolTypes.contains(Tool::Plasma))
        createDefaultNode(Tool::Plasma);
    return true;
}

void ExecutiveNodeManager::createDefaultNode(Tool::ToolType toolType)
{
    const WorkProfileManager *profiles = WorkProfileManager::instance();
    const WorkProfile *base = profiles ? profiles->baseProfile() : nullptr;
    // A node needs a default work profile, so without the base profile none is created.
    if (!base)
        return;
    // Lives only until it is saved; the manager's own object for it is built from the row when
    // nodes are loaded.
    ExecutiveNode node(Tool::toolTypeTitle(toolType), toolType);
    node.setWorkProfileId(base->id());
    if (const controller::Controller *cnc = applicationController()) {
        const QList<controller::Axis *> rotary = cnc->axes.object()->rotaryAxes();
        if (!rotary.isEmpty())
            node.setRotaryAxis(rotary.constFirst());
    }
    takeLimitsFromController(&node);
    saveNode(&node);
}

void ExecutiveNodeManager::takeLimitsFromController(ExecutiveNode *node)
{
    const controller::config::Config *config = applicationConfig();
    if (!node || !config)
        return;
    try {
        const Tool::ToolType toolMode = config->toolMode();
        // All three values are read before the node is touched, so a value that is missing leaves
        // it entirely unchanged instead of with half of its limits.
        const int minimum = config->value<int>(Keys::MINIMUM_SPINDLE_SPEED);
        const int maximum = config->value<int>(Keys::MAXIMUM_SPINDLE_SPEED);
        // The controller's limits describe the tool mode it is in now. A laser node takes them in
        // laser mode, while a milling node made at the same moment keeps its defaults of 0 and
        // 24000.
        if (node->toolType() != toolMode)
            return;
        node->setMinSpindleRpm(minimum);
        node->setMinLaserPower(minimum);
        node->setMaxSpindleRpm(maximum);
        node->setMaxLaserPower(maximum);
    } catch (const std::exception &) {
        // Before the first configuration read the node keeps its own limits.
        qDebug() << "[e_node]"
                 << "No spindle limits or tool mode in the controller configuration yet";
    }
}

// Activating the node that is already active does nothing, so no settings are sent twice and no
// offset is added twice. The signal comes last, when the active node, the stored choice and the
// requests to the controller are all in place.
void ExecutiveNodeManager::setActiveNode(ExecutiveNode *node, bool applyOffset)
{
    if (!node || node == m_activeNode)
        return;
    qDebug() << "[e_node]"
             << "Active executive node changed to" << node->name() << "("
             << Tool::enumeratorName(node->toolType()) << node->id() << ")";
    // Kept because the offset change is the difference between the two nodes, and the member is
    // overwritten next.
    ExecutiveNode *previous = m_activeNode;
    m_activeNode = node;
    sendToolLimits(node);
    rememberActiveNode(node);
    correctControllerToolMode(node);
    if (applyOffset)
        applyOffsetChange(previous, node);
    Q_EMIT activeNodeChanged(node);
}

void ExecutiveNodeManager::setActiveNodeById(int id, bool applyOffset)
{
    // An id of a node that is unknown or whose tool the machine lacks changes nothing; the current
    // node stays active.
    const QList<ExecutiveNode *> available = availableNodes();
    for (ExecutiveNode *node : available) {
        if (node->id() == id) {
            setActiveNode(node, applyOffset);
            return;
        }
    }
}

void ExecutiveNodeManager::restoreActiveNode()
{
    const QList<ExecutiveNode *> available = availableNodes();
    const int remembered = m_settings->executorActiveOffset.value();
    for (ExecutiveNode *node : available) {
        if (node->id() == remembered) {
            // No offset here: after loading there is no previous node, so the node's full offset
            // would be added to the work position anew at each load.
            setActiveNode(node, false);
            return;
        }
    }
    if (!available.isEmpty())
        activateNode(available.constFirst());
}

void ExecutiveNodeManager::sendToolLimits(const ExecutiveNode *node)
{
    int maximum = 0;
    int minimum = 0;
    switch (node->toolType()) {
    case Tool::Milling:
    case Tool::Lathe:
        maximum = node->maxSpindleRpm();
        minimum = node->minSpindleRpm();
        break;
    case Tool::Laser:
        maximum = node->maxLaserPower();
        minimum = node->minLaserPower();
        break;
    // Other tool types have no limits of their own to send, so the controller keeps the ones it
    // has.
    default:
        return;
    }
    writeSetting(Keys::MAXIMUM_SPINDLE_SPEED, maximum);
    writeSetting(Keys::MINIMUM_SPINDLE_SPEED, minimum);
}

// A controller stores its settings: the same value written at every session
// would only wear its memory, and a running one refuses the write.
void ExecutiveNodeManager::writeSetting(int key, int value)
{
    controller::config::Config *config = applicationConfig();
    if (config && config->contains(key)) {
        bool ok = false;
        // Compared as numbers, so a setting reported as "24000.000" equals 24000 and is not
        // written again. Text that is no number never counts as equal and leads to a write.
        const double current = config->text(key).toDouble(&ok);
        if (ok && current == double(value))
            return;
        // Through the configuration, which keeps its image of the controller
        // and reads the settings again when the controller refuses.
        config->set(key, value);
        return;
    }
    // The configuration does not hold this key, so the setting goes out as a plain line: key 30
    // with value 24000 gives "$30=24000".
    sendCommand(QStringLiteral("$%1=%2").arg(key).arg(value));
}

void ExecutiveNodeManager::rememberActiveNode(const ExecutiveNode *node)
{
    // The setting holds the node's id, not an offset; restoreActiveNode looks it up among the
    // available nodes.
    m_settings->executorActiveOffset.setValue(node->id());
}

void ExecutiveNodeManager::correctControllerToolMode(const ExecutiveNode *node)
{
    controller::config::Config *config = applicationConfig();
    if (!config)
        return;
    Tool::ToolType toolMode = Tool::None;
    try {
        toolMode = config->toolMode();
    } catch (const std::exception &) {
        qDebug() << "[tool_cor]"
                 << "No tool mode in the controller configuration yet; not corrected";
        return;
    }
    if (toolMode == node->toolType())
        return;
    // setActiveNode accepts a node of any type, so availability is tested here before the
    // controller is switched to a mode the machine has no tool for.
    if (!isToolAvailable(node->toolType())) {
        qDebug().nospace() << "[tool_cor] Can't correct controller tool mode from active "
                              "executive node, because tool is not available ("
                           << Tool::enumeratorName(toolMode) << "->"
                           << Tool::enumeratorName(node->toolType()) << ")";
        return;
    }
    qDebug().nospace() << "[tool_cor] Correcting controller tool mode from active executive node ("
                       << Tool::enumeratorName(toolMode) << "->"
                       << Tool::enumeratorName(node->toolType()) << ")";
    config->setToolMode(node->toolType());
}

void ExecutiveNodeManager::applyOffsetChange(
    const ExecutiveNode *previous, const ExecutiveNode *node)
{
    controller::Controller *cnc = applicationController();
    if (!cnc)
        return;
    // Only the difference counts, since the previous node's offset is already part of the work
    // zero. With X offsets of 10 before and 25 now, the shift is 15; without a previous node it is
    // the whole offset.
    const ZeroOffset d = node->zeroOffset() - (previous ? previous->zeroOffset() : ZeroOffset());
    // No shift to make: a G92 of the position last reported would only
    // replace the operator's offset, and before any report with zeros.
    if (d.x() == 0 && d.y() == 0 && d.z() == 0)
        return;
    const controller::CncStatus *status = cnc->status.object();
    if (!status || !status->isValid()) {
        qWarning() << "[e_node]"
                   << "No machine position known: the offset of" << node->name()
                   << "is not applied";
        return;
    }
    // The position is reported in millimetres, whatever units a program left.
    const Vector6D &w = cnc->workPosition.object()->position();
    // G92 declares the current position to have the given coordinates and moves nothing. At a
    // reported X of 100 and a shift of 15 the line starts with G92X115.000.
    cnc->sendInMillimetres({ QStringLiteral("G92X%1Y%2Z%3")
                                   .arg(double(w[0]) + d.x(), 0, 'f', 3)
                                   .arg(double(w[1]) + d.y(), 0, 'f', 3)
                                   .arg(double(w[2]) + d.z(), 0, 'f', 3) },
        cnc->ownContext());
}

void ExecutiveNodeManager::sendCommand(const QString &text)
{
    if (controller::Controller *cnc = applicationController())
        cnc->send(text);
}

bool ExecutiveNodeManager::isToolAvailable(Tool::ToolType toolType) const
{
    // Without a descriptor or a machine no tool counts as available, so availableNodes is empty
    // and loading activates nothing.
    const machine::MachineDescriptor *descriptor = machine::MachineDescriptor::instance();
    const machine::Machine *machine = descriptor ? descriptor->machine() : nullptr;
    return machine && machine->isToolAvailable(toolType);
}

void ExecutiveNodeManager::clearNodes()
{
    // Cleared before the nodes are deleted, so the active pointer never refers to a deleted one.
    m_activeNode = nullptr;
    qDeleteAll(m_nodes);
    m_nodes.clear();
}
