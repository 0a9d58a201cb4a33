/*
 * Lets scripts read the executive nodes and switch them on. ExecutiveNodesList wraps the manager's
 * available nodes and rebuilds the wrappers when the manager reports a reload. A wrapper reads its
 * node through a guarded pointer and falls back to neutral values once the node is gone. Enabling
 * a node also gives the calling G-code executor an axis map, and enabling its profile may send a
 * feed rate. Both the script root and the caller are found along the Qt parents, so a wrapper
 * needs an unbroken parent chain up to its script.
 */
#include "executivenodeproperty.h"

#include "controller/axes.h"
#include "controller/executors/cmdaxistransformer.h"
#include "gcodeexecutor.h"
#include "localscriptvars.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/workprofilemanager.h"
#include "tasks/programtask.h"
#include "tasks/taskprogram.h"

#include <QPointer>

#include <optional>

namespace {

// The property under which an executor remembers its axis map holder, so that a later call finds
// it instead of adding a second transformer.
const char axisMapProperty[] = "script_node_axis_map";

// The axis map of the nodes macros enabled, one per executor: a later enable
// replaces the map it holds, so only the last one applies.
class ScriptNodeAxisMap : public controller::CmdTransformer
{
    Q_OBJECT
public:
    using CmdTransformer::CmdTransformer;

    // Null is allowed and makes transform() return lines unchanged.
    void setMap(std::unique_ptr<controller::CmdAxisTransformer> map) { m_map = std::move(map); }
    QString transform(const QString &line) override
    {
        return m_map ? m_map->transform(line) : line;
    }

private:
    std::unique_ptr<controller::CmdAxisTransformer> m_map;
};

QString letter(const controller::Axis *axis) { return axis ? axis->name() : QString(); }

// The task of the program a G-code executor runs, through the executor's or
// its program's Qt ancestors.
const ProgramTask *taskOf(GCodeExecutor *executor)
{
    // The executor's own ancestors are tried before the program's; a null start simply ends the
    // inner loop at once.
    for (QObject *start :
        { static_cast<QObject *>(executor), static_cast<QObject *>(executor->program()) }) {
        for (QObject *object = start; object; object = object->parent()) {
            if (const auto *task = qobject_cast<const ProgramTask *>(object))
                return task;
            // The first TaskProgram met settles the answer, even if its task is null.
            if (const auto *program = qobject_cast<const TaskProgram *>(object))
                return program->task();
        }
    }
    return nullptr;
}

} // namespace

void installScriptNodeAxisMap(StringExecutor *executor, const QList<int> &nodeIds)
{
    const ExecutiveNodeManager *manager = ExecutiveNodeManager::instance();
    if (!executor || !manager)
        return;
    auto map = std::make_unique<controller::CmdAxisTransformer>();
    for (const int id : nodeIds) {
        const executivenode::ExecutiveNode *node = manager->nodeById(id);
        // Unknown ids are skipped; the remaining nodes add their mappings to the same map.
        if (!node)
            continue;
        map->addMapping(QStringLiteral("X"), letter(node->xAxis()));
        map->addMapping(QStringLiteral("Y"), letter(node->yAxis()));
        map->addMapping(QStringLiteral("Z"), letter(node->verticalAxis()));
    }
    // A map that changes nothing is dropped, and the null then also clears whatever an earlier
    // node left in the holder.
    if (map->isIdentity())
        map.reset();
    // The holder belongs to the executor's transformers, so it lives as long
    // as the executor that names it.
    auto *holder
        = qobject_cast<ScriptNodeAxisMap *>(executor->property(axisMapProperty).value<QObject *>());
    // On an executor without a holder, a null map needs no work, so no transformer is added.
    if (!holder) {
        if (!map)
            return;
        holder = new ScriptNodeAxisMap;
        executor->addTransformer(holder);
        executor->setProperty(axisMapProperty, QVariant::fromValue<QObject *>(holder));
    }
    holder->setMap(std::move(map));
}

class ExecutiveNodeProperty::Impl
{
public:
    QPointer<executivenode::ExecutiveNode> node;
    LocalScriptVars *root = nullptr;
};

ExecutiveNodeProperty::ExecutiveNodeProperty(executivenode::ExecutiveNode *node, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
    d->node = node;
    // Stops at the nearest LocalScriptVars above; without one root stays null and profile_enable()
    // sends no feed.
    for (QObject *object = parent; object && !d->root; object = object->parent())
        d->root = qobject_cast<LocalScriptVars *>(object);
}

ExecutiveNodeProperty::~ExecutiveNodeProperty() = default;

executivenode::ExecutiveNode *ExecutiveNodeProperty::node() const { return d->node; }

QString ExecutiveNodeProperty::name() const { return d->node ? d->node->name() : QString(); }

int ExecutiveNodeProperty::toolType() const
{
    return int(d->node ? d->node->toolType() : controller::Tool::None);
}

double ExecutiveNodeProperty::zeroOffsetX() const
{
    return d->node ? d->node->zeroOffset().x() : 0.0;
}

double ExecutiveNodeProperty::zeroOffsetY() const
{
    return d->node ? d->node->zeroOffset().y() : 0.0;
}

double ExecutiveNodeProperty::zeroOffsetZ() const
{
    return d->node ? d->node->zeroOffset().z() : 0.0;
}

bool ExecutiveNodeProperty::bindGcodeToolNumber() const
{
    return d->node && d->node->bindGcodeToolNumber();
}

int ExecutiveNodeProperty::gcodeToolNumber() const
{
    return d->node ? d->node->gcodeToolNumber() : 0;
}

// Returns the G-code executor that started the script, or null when there is none.
GCodeExecutor *ExecutiveNodeProperty::callingExecutor() const
{
    QList<QObject *> ancestors;
    // Prepending puts the outermost ancestor first, so with nested script executors the loop below
    // finds the outermost one and asks for its parent context.
    for (QObject *object = parent(); object; object = object->parent())
        ancestors.prepend(object);
    for (QObject *object : qAsConst(ancestors)) {
        if (auto *script = dynamic_cast<ProgramExecutor *>(object))
            return qobject_cast<GCodeExecutor *>(script->parentContext().data());
    }
    return nullptr;
}

void ExecutiveNodeProperty::enable()
{
    ExecutiveNodeManager *manager = ExecutiveNodeManager::instance();
    if (!d->node || !manager)
        return;
    // Activation happens in any case; the axis map is added only if a G-code program called the
    // script.
    manager->activateNode(d->node);
    if (GCodeExecutor *caller = callingExecutor())
        installScriptNodeAxisMap(caller, { d->node->id() });
}

void ExecutiveNodeProperty::profile_enable()
{
    WorkProfileManager *profiles = WorkProfileManager::instance();
    if (!d->node || !profiles)
        return;
    const WorkProfile *found = profiles->profileById(d->node->workProfileId());
    if (!found)
        return;
    // Read before the profile is applied, so that found is not used after applyProfile().
    std::optional<int> feed;
    if (found->overrideGcodeXyFeedRate())
        feed = found->xyFeedRate();
    profiles->applyProfile(found);
    if (GCodeExecutor *caller = callingExecutor()) {
        const ProgramTask *task = taskOf(caller);
        // A task with its own work profile or XY feed rate keeps its feed: the profile has been
        // applied, but no F word is sent.
        if (task && (task->overrideWorkProfile() || task->overrideXYFeedRate()))
            return;
    }
    // A profile feed of 3000 goes out as F3000; without the profile's override flag feed is empty
    // and nothing is sent.
    if (feed && d->root)
        d->root->sendDirect(QStringLiteral("F%1").arg(*feed));
}

ExecutiveNodesList::ExecutiveNodesList(QObject *parent)
    : AExecutiveNodesList(parent)
{
    if (ExecutiveNodeManager *manager = ExecutiveNodeManager::instance())
        connect(manager, &ExecutiveNodeManager::nodesLoaded, this, &ExecutiveNodesList::reload);
    reload();
}

void ExecutiveNodesList::reload()
{
    // Wrappers handed out before a reload are deleted here, so C++ code must not hold on to them.
    qDeleteAll(m_nodes);
    m_nodes.clear();
    const ExecutiveNodeManager *manager = ExecutiveNodeManager::instance();
    if (!manager)
        return;
    for (executivenode::ExecutiveNode *node : manager->availableNodes())
        m_nodes << new ExecutiveNodeProperty(node, this);
}

QVariantList ExecutiveNodesList::entries() const
{
    qRegisterMetaType<ExecutiveNodeProperty *>("ExecutiveNodeProperty*");
    QVariantList entries;
    for (ExecutiveNodeProperty *node : m_nodes)
        entries << QVariant::fromValue(node);
    return entries;
}

// Gives a position that also fits entries(), as both follow the order of m_nodes; -1 when no node
// is active or the active one is not listed.
int ExecutiveNodesList::activeIndex() const
{
    const ExecutiveNodeManager *manager = ExecutiveNodeManager::instance();
    const executivenode::ExecutiveNode *active = manager ? manager->activeNode() : nullptr;
    if (!active)
        return -1;
    for (int i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes.at(i)->node() == active)
            return i;
    }
    return -1;
}

#include "executivenodeproperty.moc"
