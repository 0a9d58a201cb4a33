/*
 * Keeps a task's tool type and selected node ids in step with the rows of the tool selector. The
 * ids in m_executors are the lasting state, and the check boxes are set from them or read back
 * into them. Selection changes pass through setSelectedExecutors(), which also refreshes the
 * validity mark, except in onModeActivated(), which sets the ids directly and then refills the
 * tool types.
 */
#include "tasks/tasktoolselector.h"

#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "tools/toolbar.h"

namespace {

// A row whose node the manager deleted stands for no id.
bool standsFor(const ToolBar *row, int id) { return row->node() && row->node()->id() == id; }

} // namespace

TaskToolSelector::TaskToolSelector(QWidget *parent)
    : ToolSelector(parent)
{
    // Under the name the signals carry, for queued listeners and spies.
    qRegisterMetaType<Node *>("ToolSelector::Node*");
    init(true);
}

TaskToolSelector::~TaskToolSelector() = default;

void TaskToolSelector::setSelection(int mode, const QList<int> &executors)
{
    // The mode is stored before the refill because defaultToolType() answers from it.
    m_mode = mode;
    setSelectedExecutors(executors);
    fillToolTypes(false);
}

void TaskToolSelector::setSelectedExecutors(const QList<int> &ids)
{
    if (ids != m_executors)
        m_executors = ids;
    // Validity is checked even for an unchanged selection, since the rows may have changed
    // meanwhile.
    setNodesValid(isNodesValid());
}

ToolSelector::Node *TaskToolSelector::firstSelectedNode() const
{
    const ExecutiveNodeManager *manager = ExecutiveNodeManager::instance();
    if (m_executors.isEmpty() || !manager)
        return nullptr;
    return manager->nodeById(m_executors.first());
}

QList<int> TaskToolSelector::activatedNodes() const
{
    QList<int> ids;
    forEachNode([&ids](ToolBar *row) {
        if (row->isActivated() && row->node())
            ids << row->node()->id();
        // False lets the walk go on to the next row; true would end it.
        return false;
    });
    return ids;
}

// One missing row spoils the whole selection: ids 2 and 5 with rows for 2 and 3 give false.
bool TaskToolSelector::isNodesValid() const
{
    if (m_executors.isEmpty())
        return false;
    for (const int id : m_executors) {
        bool found = false;
        forEachNode([id, &found](ToolBar *row) {
            found = standsFor(row, id);
            return found;
        });
        if (!found)
            return false;
    }
    return true;
}

void TaskToolSelector::updateNodes(bool modeChanged)
{
    if (modeChanged) {
        const std::optional<ToolType> type = toolType();
        const ExecutiveNodeManager *manager = ExecutiveNodeManager::instance();
        const QList<Node *> nodes
            = type && manager ? manager->nodesByToolType(*type) : QList<Node *>();
        // A new tool type drops the old selection and takes the first node of that type, or
        // nothing when there is none. This happens before the base class updates the rows, so they
        // meet the new ids.
        setSelectedExecutors(nodes.isEmpty() ? QList<int>() : QList<int> { nodes.first()->id() });
        if (type)
            m_mode = *type;
    }
    ToolSelector::updateNodes(modeChanged);
}

void TaskToolSelector::onModeActivated(int index)
{
    ToolSelector::onModeActivated(index);
    if (isNodesValid())
        return;
    // The selection did not survive the mode change, so the node of the first row replaces it;
    // true stops the walk there. Without a node the selection stays as it is.
    const Node *first = nullptr;
    forEachNode([&first](ToolBar *row) {
        first = row->node();
        return true;
    });
    if (!first)
        return;
    m_executors = { first->id() };
    fillToolTypes(true);
}

// Rows are only checked here, not unchecked, so a row that is already active stays so.
void TaskToolSelector::setCurrentNode()
{
    forEachNode([this](ToolBar *row) {
        if (row->node() && m_executors.contains(row->node()->id()))
            row->setActivated(true);
        return false;
    });
    setNodesValid(isNodesValid());
}

void TaskToolSelector::activateNode(ToolBar *row, bool checked)
{
    // The selection is read back from all rows, not just the clicked one, and before the signals,
    // so listeners already see the new ids.
    setSelectedExecutors(activatedNodes());
    if (checked)
        Q_EMIT selectedNodeChanged(row->node());
    else
        Q_EMIT selectedNodeDisabled(row->node());
}

std::optional<ToolSelector::ToolType> TaskToolSelector::defaultToolType() const
{
    return ToolType(m_mode);
}
