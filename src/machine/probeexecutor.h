#pragma once

#include "controller/executors/stringexecutor.h"

#include <functional>

// Runs the probing program of a height map. Besides sending its lines, it
// reads the controller's report to every probe line ("G38.2") and reports
// each probed Z relative to the reference point's probe of the same run.
//
// The reference is taken only from the probe of the program line
// referenceLineIndex (the reference point's probe in the program's
// prologue): a run started past it measures nothing, since heights taken
// against a grid point would be silently wrong.
class ProbeExecutor : public StringExecutor
{
    Q_OBJECT
public:
    using TCommand = controller::command::TCommand;
    using ZTransform = std::function<double(double)>;
    // The program line a command was made from, -1 when unknown.
    using LineIndexOf = std::function<int(const TCommand &)>;

    static constexpr int referenceLineIndex = 2;

    ProbeExecutor();
    ~ProbeExecutor() override;

    // Applied to every probed Z before use.
    void setZTransform(const ZTransform &transform) { m_zTransform = transform; }
    // Without it no probe is known as the reference and nothing is measured.
    void setLineIndexOf(const LineIndexOf &lineIndexOf) { m_lineIndexOf = lineIndexOf; }

    bool hasReference() const { return m_hasReference; }
    double referenceZ() const { return m_referenceZ; }

    void onProbeReply(const ProbeExecutor::TCommand &command);

Q_SIGNALS:
    void zMeasured(const ProbeExecutor::TCommand &command, double z);

protected:
    // Nothing follows a probe line before its answer: after a failed probe
    // the head must not move on.
    TCommand nextCommand() override;

private:
    ZTransform m_zTransform;
    LineIndexOf m_lineIndexOf;
    double m_referenceZ = 0;
    bool m_hasReference = false;
};
