#pragma once

#include "controller/executors/cmdaxistransformer.h"

#include <QList>

class StringExecutor;

// Moves the X, Y and Z words of a program onto the axes of the executive
// nodes a task runs with, e.g. a second head on the A axis.
class ExecutiveNodeAxisTransformer : public controller::CmdAxisTransformer
{
    Q_OBJECT
public:
    using CmdAxisTransformer::CmdAxisTransformer;
};

// Replaces the executor's axis transformer by one for the nodes with the ids
// (unknown ids are skipped); nodes on X, Y and Z alone, or no nodes, leave it
// without one. Nothing happens for a null executor.
void installExecutiveNodeAxisTransformer(StringExecutor *executor, const QList<int> &nodeIds);
