/*
 * Hands LocalScriptVars two factories, for the task list and the executive nodes; each passes the
 * root object to what it creates.
 */
#include "jobscriptobjects.h"

#include "executivenodeproperty.h"
#include "scripting/localscriptvars.h"
#include "tasklistproperty.h"

void installJobScriptObjects()
{
    LocalScriptVars::ObjectMakers makers;
    makers.taskList = [](LocalScriptVars *root) { return new TaskListProperty(root); };
    makers.nodes = [](LocalScriptVars *root) { return new ExecutiveNodesList(root); };
    LocalScriptVars::setObjectMakers(makers);
}
