#include "radiuscorrectiontransformer.h"

#include "controller/executors/stringexecutor.h"
#include "gcode/programs/programwithdata.h"

RadiusCorrectionTransformer::RadiusCorrectionTransformer(ProgramWithData *program, QObject *parent)
    : CmdTransformer(parent)
    , RadiusCorrection(program)
{ }

RadiusCorrectionTransformer::~RadiusCorrectionTransformer() = default;

QString RadiusCorrectionTransformer::transform(const QString &line) { return correct(line); }

void installRadiusCorrection(ProgramWithData *program)
{
    if (!program)
        return;
    const QSharedPointer<ProgramExecutor> executor = program->mainExecutor().toStrongRef();
    auto *lines = qobject_cast<StringExecutor *>(executor.data());
    if (!lines)
        return;
    lines->addTransformer(new RadiusCorrectionTransformer(program, lines));
}
