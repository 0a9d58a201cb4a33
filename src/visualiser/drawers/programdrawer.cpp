/*
 * Ties a drawer to one program: it finds the tool-path model under the program's data, translates
 * the program's command indexes into tool-path lines, and passes the executor's start and end on
 * to two hooks that do nothing here. A missing program, data or model gives null or -1 in these
 * lookups. onInitDone() makes the connections, so an override that does not call it gets neither
 * the hooks nor the deletion on unload.
 */
#include "programdrawer.h"

#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/executors/programexecutor.h"
#include "gcode/aprogramdata.h"
#include "gcode/gcodemodel.h"
#include "gcode/programs/programwithdata.h"
#include "tasks/visualizerdataaccess.h"
#include "tasks/visualizerprogramdata.h"

#include <QPointer>

class ProgramDrawer::Impl
{
public:
    explicit Impl(ProgramWithData *program)
        : program(program)
    { }

    GCodeModel *model(const ProgramDrawer *drawer) const
    {
        VisualizerProgramData *data = drawer->visualizerData();
        return data ? data->model() : nullptr;
    }

    QPointer<ProgramWithData> program;
};

ProgramDrawer::ProgramDrawer(ProgramWithData *program)
    : CompositeDrawable(program)
    , d(std::make_unique<Impl>(program))
{ }

ProgramDrawer::~ProgramDrawer() = default;

ProgramWithData *ProgramDrawer::program() const { return d->program; }

// The constructor makes the program the drawer's parent, which is why a search of its direct
// children finds it.
ProgramDrawer *ProgramDrawer::drawerOf(QObject *program)
{
    return program ? program->findChild<ProgramDrawer *>(QString(), Qt::FindDirectChildrenOnly)
                   : nullptr;
}

// Searched anew on each call and not stored, so the result follows the program's current data and
// is null while that has no such child.
VisualizerProgramData *ProgramDrawer::visualizerData() const
{
    if (!d->program)
        return nullptr;
    AProgramData *data = d->program->data();
    return data ? data->findChild<VisualizerProgramData *>(QString(), Qt::FindDirectChildrenOnly)
                : nullptr;
}

int ProgramDrawer::geometryLineOf(int programLine) const
{
    const GCodeModel *model = d->model(this);
    return model ? model->lastGeometryIndexOfLine(programLine) : -1;
}

int ProgramDrawer::startCommandIndex() const
{
    return d->program ? d->program->responseCommandIndex() : -1;
}

int ProgramDrawer::runCommandIndex() const
{
    return d->program ? d->program->runCommandIndex() : -1;
}

int ProgramDrawer::nextCommandIndex() const
{
    return d->program ? d->program->nextCommandIndex() : -1;
}

int ProgramDrawer::startGeometryLine() const
{
    return d->model(this) ? geometryLineOf(startCommandIndex()) : -1;
}

int ProgramDrawer::nextGeometryLine() const
{
    const GCodeModel *model = d->model(this);
    if (!model)
        return -1;
    const int line = nextCommandIndex();
    // A line with its own tool path gives the first index of its range. Otherwise the answer is
    // one past the last index the model reports: 11 leads to 12, and -1, when there is no tool
    // path yet, to 0.
    const GCodeModel::Range range = model->lineGeometryRange(line);
    return range.found ? range.first : model->lastGeometryIndexOfLine(line) + 1;
}

bool ProgramDrawer::isLathe() const { return VisualizerDataAccess(d->program.data()).isLathe(); }

void ProgramDrawer::attachExecutor(ProgramExecutor *executor)
{
    // Queued reports may arrive after the executor went: the hooks get null.
    const QPointer<ProgramExecutor> guarded(executor);
    connect(executor->signals(), &ExecutableSignals::started, this,
        [this, guarded] { onExecutionStarted(guarded); });
    connect(executor->signals(), &ExecutableSignals::done, this,
        [this, guarded] { onExecutionDone(guarded); });
}

void ProgramDrawer::onInitDone()
{
    // A new tool mode changes how the path is drawn: one rebuild, however
    // many drawers ask for it.
    if (controller()) {
        connect(config(), &controller::config::Config::changed, this,
            [this](const controller::config::Config::SPtr &difference) {
                // A null difference names no keys and is ignored, like one without the tool mode.
                if (!difference || !difference->contains(controller::config::ConfigKeys::TOOL_MODE))
                    return;
                if (VisualizerProgramData *data = visualizerData())
                    data->scheduleRefresh();
            });
    }

    if (VisualizerProgramData *data = visualizerData()) {
        // The drawer is the context object of both connections, so whichever signal comes first
        // also ends the other, and the drawer is deleted only once.
        const auto deleteDrawer = [this] { delete this; };
        connect(data, &QObject::destroyed, this, deleteDrawer);
        connect(data, &AProgramData::unloadStart, this, deleteDrawer);
    }

    ProgramWithData *program = d->program;
    if (!program)
        return;
    // Looks the main executor up at the moment of the call, so a change attaches the new one and a
    // null one is skipped. The strong reference lasts just for the call; the connections do not
    // keep the executor alive.
    const auto attachMainExecutor = [this] {
        if (!d->program)
            return;
        if (const QSharedPointer<ProgramExecutor> executor = d->program->mainExecutor())
            attachExecutor(executor.data());
    };
    connect(program, &Program::mainExecutorChanged, this, attachMainExecutor);
    // Made while the program runs: it joins the run in progress.
    if (program->isRunning())
        attachMainExecutor();
}

void ProgramDrawer::onExecutionStarted(ProgramExecutor *) { }

void ProgramDrawer::onExecutionDone(ProgramExecutor *) { }
