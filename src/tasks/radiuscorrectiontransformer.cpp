/*
 * Hooks the radius correction into a program's main executor as a line transformer. transform()
 * passes no index, so it has to see each line while that is still the last one the program handed
 * out.
 */
#include "radiuscorrectiontransformer.h"

#include "controller/executors/stringexecutor.h"
#include "gcode/programs/programwithdata.h"

RadiusCorrectionTransformer::RadiusCorrectionTransformer(ProgramWithData *program, QObject *parent)
    : CmdTransformer(parent)
    , RadiusCorrection(program)
{ }

RadiusCorrectionTransformer::~RadiusCorrectionTransformer() = default;

QString RadiusCorrectionTransformer::transform(const QString &line)
{
    error::Error failure;
    const std::optional<QString> corrected = correct(line, &failure);
    if (!corrected)
        refuse(failure);
    return corrected.value_or(QString());
}

void installRadiusCorrection(ProgramWithData *program)
{
    if (!program)
        return;
    const QSharedPointer<ProgramExecutor> executor = program->mainExecutor().toStrongRef();
    auto *lines = qobject_cast<StringExecutor *>(executor.data());
    if (!lines)
        return;
    // The executor becomes the transformer's parent and so owns it.
    lines->addTransformer(new RadiusCorrectionTransformer(program, lines));
}
