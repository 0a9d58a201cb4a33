#pragma once

#include "controller/executors/cmdtransformer.h"
#include "tasks/radiuscorrection.h"

class ProgramWithData;

// Applies the tool-radius correction to every line the executor sends; the
// line meant is the one the program handed out last. A line whose correction
// fails is refused, which stops the run before it.
class RadiusCorrectionTransformer : public controller::CmdTransformer, public RadiusCorrection
{
    Q_OBJECT
public:
    RadiusCorrectionTransformer(ProgramWithData *program, QObject *parent = nullptr);
    ~RadiusCorrectionTransformer() override;

    QString transform(const QString &line) override;
};

// Appends a radius-correction transformer to the program's main executor;
// nothing when the program has no string executor (or it is gone).
void installRadiusCorrection(ProgramWithData *program);
