#include "visualizerdataaccess.h"

#include "gcode/aprogramdata.h"
#include "gcode/gcodemodel.h"
#include "gcode/programs/programwithdata.h"
#include "visualizerprogramdata.h"

#include <QPointer>

class VisualizerDataAccess::Impl
{
public:
    QPointer<ProgramWithData> program;
    ProgramTask *task = nullptr;
};

VisualizerDataAccess::VisualizerDataAccess(ProgramWithData *program, ProgramTask *task)
    : d(std::make_unique<Impl>())
{
    d->program = program;
    d->task = task;
}

VisualizerDataAccess::VisualizerDataAccess(Executable *executable, ProgramTask *task)
    : VisualizerDataAccess(dynamic_cast<ProgramWithData *>(executable), task)
{ }

VisualizerDataAccess::~VisualizerDataAccess() = default;

ProgramWithData *VisualizerDataAccess::program() const { return d->program.data(); }

ProgramTask *VisualizerDataAccess::task() const { return d->task; }

VisualizerProgramData *VisualizerDataAccess::visualizerData() const
{
    AProgramData *data = d->program ? d->program->data() : nullptr;
    return data ? data->findChild<VisualizerProgramData *>() : nullptr;
}

GCodeGeometry *VisualizerDataAccess::geometry() const
{
    const VisualizerProgramData *data = visualizerData();
    return data ? data->geometry() : nullptr;
}

Bounds VisualizerDataAccess::bounds() const
{
    const GCodeGeometry *lines = geometry();
    return lines ? lines->info().bounds()
                 : Bounds::fromPoints(Vector3D(0, 0, 0), Vector3D(0, 0, 0));
}

bool VisualizerDataAccess::isLathe() const
{
    return qobject_cast<const LatheGeometry *>(geometry()) != nullptr;
}

bool VisualizerDataAccess::usesRotaryAxis() const
{
    const auto *rotary = qobject_cast<const RotaryGeometry *>(geometry());
    return rotary && rotary->info().isAxisUsed(3);
}

bool VisualizerDataAccess::exceedsMachineBounds(
    const Vector3D &workOffset, const Vector3D &machineBounds) const
{
    const GCodeGeometry *lines = geometry();
    if (!lines)
        return false;
    const Bounds &path = lines->info().bounds();
    const Bounds placed = path.translated(workOffset);
    const Bounds travel = Bounds::fromPoints(Vector3D(0, 0, 0), machineBounds);
    return !travel.contains(placed, true);
}
