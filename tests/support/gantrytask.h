#pragma once

// A task of its own list, loaded with the tool path the 3D view would build.
// Suites that use it link cnc::app.
#include "support/gantryprogram.h"
#include "support/waitbound.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"
#include "tasks/taskprogram.h"

#include <QSignalSpy>

namespace support {

// A fresh list of the holder, its current one, whose only task is the file,
// with node 1 and no pause before it, loaded with its tool path; maxPieces
// above 0 cuts the path short. Null when the load or the build does not end.
inline ProgramTask *loadedGantryTask(
    TaskListHolder *holder, const QString &path, qint64 maxPieces = 0)
{
    ProgramTaskList *list = holder->create(QString());
    list->addTasks({ path }, true);
    ProgramTask *task = list->task(0);
    task->setSelectedExecutors(QList<int> { 1 });
    task->setPauseBeforeTaskStart(false);
    GCodeProgramData *data = task->taskProgram()->programData();
    registerGantryModel(data);
    auto *model = data->findOrCreateChild<VisualizerProgramData>();
    if (maxPieces > 0)
        model->setParserInitializer(
            [maxPieces](GcodeViewParse *parser) { parser->setMaxPieces(maxPieces); });
    QSignalSpy built(model, &VisualizerProgramData::modelChanged);
    QSignalSpy loaded(task, &ProgramTask::loaded);
    task->load();
    if (!loaded.wait(waitBoundMs) || (built.isEmpty() && !built.wait(waitBoundMs)))
        return nullptr;
    return task;
}

} // namespace support
