/*
 * Maps the letters X, Y and Z to the axis names of the chosen nodes, replacing any earlier mapping
 * so that repeated calls do not stack.
 */
#include "executivenodeaxistransformer.h"

#include "controller/axes.h"
#include "controller/executors/stringexecutor.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"

#include <memory>

namespace {

QString axisLetter(const controller::Axis *axis) { return axis ? axis->name() : QString(); }

} // namespace

void installExecutiveNodeAxisTransformer(StringExecutor *executor, const QList<int> &nodeIds)
{
    if (!executor)
        return;
    auto transformer = std::make_unique<ExecutiveNodeAxisTransformer>();
    const ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance();
    for (const int id : nodeIds) {
        const executivenode::ExecutiveNode *node = nodes ? nodes->nodeById(id) : nullptr;
        if (!node)
            continue;
        transformer->addMapping(QStringLiteral("X"), axisLetter(node->xAxis()));
        transformer->addMapping(QStringLiteral("Y"), axisLetter(node->yAxis()));
        transformer->addMapping(QStringLiteral("Z"), axisLetter(node->verticalAxis()));
    }
    // Comes before the identity test, so that a node on plain X, Y and Z still clears the mapping
    // left by the node before it.
    executor->removeTransformers([](controller::CmdTransformer *installed) {
        return qobject_cast<ExecutiveNodeAxisTransformer *>(installed) != nullptr;
    });
    // An identity transformer stays with the unique_ptr and is deleted on return.
    if (!transformer->isIdentity())
        executor->addTransformer(transformer.release());
}
