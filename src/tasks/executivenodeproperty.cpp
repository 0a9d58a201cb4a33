/*
 * Gives macros script objects for the executive nodes, whose settings are read live from a node
 * that may disappear. Activation has a fixed order: wait for the machine to settle, activate the
 * node, then remap the axes of the program that called the macro. That program is found by
 * climbing the Qt parents to a script executor and taking its parent context. The list remakes its
 * objects at each reload, so pointers to them must not be kept across one.
 */
#include "executivenodeproperty.h"

#include "controller/settlewatch.h"
#include "executivenodeaxistransformer.h"
#include "gcode/programs/programexecutioncontext.h"
#include "gcodeexecutor.h"
#include "scripting/localscriptvars.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/workprofilemanager.h"
#include "tasks/programtask.h"
#include "tasks/taskprogram.h"

#include <QDebug>
#include <QEventLoop>
#include <QPointer>
#include <QScriptContext>

#include <optional>

namespace {

// The task of the program a G-code executor runs, through the executor's or
// its program's Qt ancestors.
const ProgramTask *taskOf(GCodeExecutor *executor)
{
    // The executor's own ancestors are searched before its program's. The first task or task
    // program met decides, and a task program ends the search even if its task is null.
    for (QObject *start :
        { static_cast<QObject *>(executor), static_cast<QObject *>(executor->program()) }) {
        for (QObject *object = start; object; object = object->parent()) {
            if (const auto *task = qobject_cast<const ProgramTask *>(object))
                return task;
            if (const auto *program = qobject_cast<const TaskProgram *>(object))
                return program->task();
        }
    }
    return nullptr;
}

} // namespace

class ExecutiveNodeProperty::Impl
{
public:
    // Becomes null when the node is destroyed, which is why the getters carry fallback values.
    QPointer<executivenode::ExecutiveNode> node;
    LocalScriptVars *root = nullptr;
};

ExecutiveNodeProperty::ExecutiveNodeProperty(executivenode::ExecutiveNode *node, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
    d->node = node;
    // The nearest LocalScriptVars above wins; without one root stays null, so enable does not wait
    // and profile_enable sends no feed.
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

GCodeExecutor *ExecutiveNodeProperty::callingExecutor() const
{
    // Prepending puts the outermost ancestor first: parents A, B, C going up are tried as C, B, A.
    // With nested script executors the outermost one therefore decides, and the result is null if
    // its parent context is no G-code executor.
    QList<QObject *> ancestors;
    for (QObject *object = parent(); object; object = object->parent())
        ancestors.prepend(object);
    for (QObject *object : qAsConst(ancestors)) {
        if (auto *script = dynamic_cast<ProgramExecutor *>(object))
            return qobject_cast<GCodeExecutor *>(script->parentContext().data());
    }
    return nullptr;
}

// Returns true at once when there is no running script or controller to wait for. Otherwise a
// nested event loop blocks the script call while events are still handled, so the caller must
// check its guarded pointers again afterwards.
bool ExecutiveNodeProperty::waitUntilSettled()
{
    auto *script = d->root ? dynamic_cast<ProgramExecutor *>(d->root->executor()) : nullptr;
    ProgramExecutionContext *run = d->root ? d->root->context() : nullptr;
    if (!script || !script->isRunning() || !run || !run->controller())
        return true;
    QEventLoop loop;
    bool settled = false;
    controller::SettleWatch watch(run->controller());
    connect(&watch, &controller::SettleWatch::settled, &loop, [&loop, &settled](bool done) {
        settled = done;
        loop.quit();
    });
    // An abort of the run ends the wait as well.
    connect(script->signals(), &ExecutableSignals::done, &loop, &QEventLoop::quit);
    // Either of these endings leaves settled false, so the wait counts as failed.
    connect(script->signals(), &ExecutableSignals::errorOccurred, &loop, &QEventLoop::quit);
    watch.start();
    // If settled arrives during start, quit finds no running loop and has no effect; without this
    // test exec would wait for a signal already spent.
    if (!settled && script->canContinue())
        loop.exec();
    return settled && script->canContinue();
}

void ExecutiveNodeProperty::enable()
{
    ExecutiveNodeManager *manager = ExecutiveNodeManager::instance();
    if (!d->node || !manager)
        return;
    if (!waitUntilSettled()) {
        qWarning().noquote() << "[e_node]"
                             << "Node" << d->node->name()
                             << "not activated: the machine did not finish what it was sent";
        // The context is null when the call does not come from a script; only the warning is given
        // then.
        if (QScriptContext *script = context())
            script->throwError(
                tr("The machine did not finish its moves; node %1 was not activated.")
                    .arg(d->node->name()));
        return;
    }
    // The node may have gone while the machine finished.
    if (!d->node)
        return;
    manager->activateNode(d->node);
    // A macro started on its own has no caller, so only the active node changes.
    if (GCodeExecutor *caller = callingExecutor())
        installExecutiveNodeAxisTransformer(caller, { d->node->id() });
}

void ExecutiveNodeProperty::profile_enable()
{
    WorkProfileManager *profiles = WorkProfileManager::instance();
    if (!d->node || !profiles)
        return;
    const WorkProfile *found = profiles->profileById(d->node->workProfileId());
    if (!found)
        return;
    // Copied before applyProfile, so the profile pointer is not read again afterwards.
    std::optional<int> feed;
    if (found->overrideGcodeXyFeedRate())
        feed = found->xyFeedRate();
    profiles->applyProfile(found);
    if (GCodeExecutor *caller = callingExecutor()) {
        const ProgramTask *task = taskOf(caller);
        // The profile is already applied here; the return holds back only the feed command.
        if (task && (task->overrideWorkProfile() || task->overrideXYFeedRate()))
            return;
    }
    // A feed of 1200 goes out as "F1200".
    if (feed && d->root)
        d->root->sendDirect(QStringLiteral("F%1").arg(*feed));
}

ExecutiveNodesList::ExecutiveNodesList(QObject *parent)
    : AExecutiveNodesList(parent)
{
    if (ExecutiveNodeManager *manager = ExecutiveNodeManager::instance())
        connect(manager, &ExecutiveNodeManager::nodesLoaded, this, &ExecutiveNodesList::reload);
    // Fills the list now, since the manager may have loaded its nodes before the connection was
    // made.
    reload();
}

void ExecutiveNodesList::reload()
{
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
    // Entries are in the order of m_nodes, so activeIndex is valid as an index into this list.
    qRegisterMetaType<ExecutiveNodeProperty *>("ExecutiveNodeProperty*");
    QVariantList entries;
    for (ExecutiveNodeProperty *node : m_nodes)
        entries << QVariant::fromValue(node);
    return entries;
}

int ExecutiveNodesList::activeIndex() const
{
    const ExecutiveNodeManager *manager = ExecutiveNodeManager::instance();
    const executivenode::ExecutiveNode *active = manager ? manager->activeNode() : nullptr;
    if (!active)
        return -1;
    for (int i = 0; i < m_nodes.size(); ++i) {
        // An entry whose node is gone holds null and cannot match, because active is not null
        // here.
        if (m_nodes.at(i)->node() == active)
            return i;
    }
    return -1;
}
