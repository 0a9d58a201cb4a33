/*
 * Ties the tool selector's rows to the active executive node and to the configuration's tool mode.
 * Changes of either arrive through queued connections, while the operator's picks go to the node
 * manager. Heads are switched through a changer object that is replaced whenever the rows are
 * rebuilt.
 */
#include "paneltoolselector.h"

#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/executivenode/toolmodechanger.h"
#include "tools/toolbar.h"

#include <QDebug>

#include <stdexcept>

using controller::config::Config;
using controller::config::ConfigKeys;

PanelToolSelector::PanelToolSelector(QWidget *parent)
    : ToolSelector(parent)
{ }

PanelToolSelector::~PanelToolSelector() = default;

void PanelToolSelector::init(Config *config)
{
    m_changer = new ToolModeChanger(this);
    // Both connections are queued: their arguments must be known types.
    const int configType = qRegisterMetaType<Config::SPtr>("controller::config::Config::SPtr");
    // Registration holds for the whole process, and Qt refuses a second converter for the same
    // pair of types, so a further selector must skip it.
    if (!QMetaType::hasRegisteredConverterFunction(configType, QMetaType::QObjectStar)) {
        QMetaType::registerConverter<Config::SPtr, QObject *>(
            [](const Config::SPtr &config) -> QObject * { return config.data(); });
    }
    qRegisterMetaType<executivenode::ExecutiveNode *>("executivenode::ExecutiveNode*");
    if (config) {
        connect(
            config, &Config::changed, this,
            [this, config](const Config::SPtr &difference) {
                // The difference only tells that the mode changed; the mode itself is read from
                // the configuration when the queued call runs.
                if (!difference || !difference->contains(ConfigKeys::TOOL_MODE))
                    return;
                // toolMode() may throw, and an exception must not escape into Qt's event loop. The
                // selector then keeps its type.
                try {
                    setToolType(config->toolMode());
                } catch (const std::exception &error) {
                    qWarning() << "[tool_panel]"
                               << "No tool mode:" << error.what();
                }
            },
            Qt::QueuedConnection);
    }
    if (ExecutiveNodeManager *manager = ExecutiveNodeManager::instance()) {
        connect(manager, &ExecutiveNodeManager::activeNodeChanged, this,
            &PanelToolSelector::setCurrentNode, Qt::QueuedConnection);
    }
    // Last, when the changer and the connections are in place.
    ToolSelector::init(false);
}

void PanelToolSelector::updateNodes(bool modeChanged)
{
    // The old changer goes without switching its heads off: the new rows
    // start unchecked and the operator decides again.
    ToolModeChanger *previous = m_changer;
    m_changer = new ToolModeChanger(this);
    delete previous;
    ToolSelector::updateNodes(modeChanged);
}

// With no active node, or none among the rows, the rows stay as they are.
void PanelToolSelector::setCurrentNode()
{
    const ExecutiveNodeManager *manager = ExecutiveNodeManager::instance();
    const executivenode::ExecutiveNode *active = manager ? manager->activeNode() : nullptr;
    if (!active)
        return;
    forEachNode([active](ToolBar *row) {
        if (row->node() != active)
            return false;
        row->setChecked(true);
        return true;
    });
}

// A row without a node activates nothing, yet the other rows are still unchecked.
void PanelToolSelector::pickNode(ToolBar *row)
{
    if (ExecutiveNodeManager *manager = ExecutiveNodeManager::instance()) {
        if (executivenode::ExecutiveNode *node = row->node())
            manager->activateNode(node);
    }
    forEachNode([row](ToolBar *other) {
        if (other != row)
            other->setChecked(false);
        return false;
    });
}

void PanelToolSelector::activateNode(ToolBar *row, bool on)
{
    // Before init() there is no changer, and the check box has no effect.
    if (!m_changer)
        return;
    if (on)
        m_changer->activate(row->node());
    else if (executivenode::ExecutiveNode *node = row->node())
        m_changer->deactivate(node);
}

// The active node's type; with no active node there is no default to offer.
std::optional<ToolSelector::ToolType> PanelToolSelector::defaultToolType() const
{
    const ExecutiveNodeManager *manager = ExecutiveNodeManager::instance();
    const executivenode::ExecutiveNode *active = manager ? manager->activeNode() : nullptr;
    if (!active)
        return std::nullopt;
    return active->toolType();
}
