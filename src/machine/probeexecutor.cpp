/*
 * Sends a probing program line by line and turns the probe reports into heights. A probe line
 * makes the run sequential and hooks its reply; the reply lifts that, resumes sending, and then
 * either sets the reference or emits a height relative to it.
 */
#include "probeexecutor.h"

#include "controller/command/command.h"

#include <QDebug>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

const QString probeWord = QStringLiteral("G38.2");

const QRegularExpression &probeReportPattern()
{
    // In "[PRB:1.000,2.000,-3.500:1]" the third group is "-3.500", since it ends at a comma or
    // colon; further axes fall into the optional last group.
    static const QRegularExpression pattern(
        QStringLiteral(".*PRB:([^,]*),([^,]*),([^,:]*)(?:,([^,:]*))*"));
    return pattern;
}

} // namespace

ProbeExecutor::ProbeExecutor() = default;

ProbeExecutor::~ProbeExecutor() = default;

ProbeExecutor::TCommand ProbeExecutor::nextCommand()
{
    TCommand command = StringExecutor::nextCommand();
    if (command && command->text().contains(probeWord)) {
        setSequential(true);
        connect(command.data(), &controller::command::Command::receivedResponse, this,
            &ProbeExecutor::onProbeReply);
    }
    return command;
}

void ProbeExecutor::onProbeReply(const TCommand &command)
{
    setSequential(false);
    sendNext();
    // An error reply stops the run; it carries no height.
    if (!canContinue() || command->isError())
        return;

    // Stays NaN when the reply has no readable report, and the subtraction below keeps it NaN.
    double z = std::numeric_limits<double>::quiet_NaN();
    const QRegularExpressionMatch match = probeReportPattern().match(command->responseText());
    if (match.hasMatch()) {
        qDebug() << "[probe_exec]"
                 << "probing coordinates:" << match.captured(1) << match.captured(2)
                 << match.captured(3) << this;
        bool ok = false;
        const double reported = QLocale::c().toDouble(match.capturedRef(3).trimmed(), &ok);
        // A report that cannot be read is no measurement, not a height of 0.
        if (ok)
            z = reported;
        if (m_zTransform)
            z = m_zTransform(z);
    }

    // With a reference of -3.5, a probe at -3.2 is emitted as 0.3. The reference probe itself
    // emits nothing.
    if (m_hasReference) {
        Q_EMIT zMeasured(command, z - m_referenceZ);
        return;
    }
    if (m_lineIndexOf && m_lineIndexOf(command) == referenceLineIndex) {
        m_referenceZ = z;
        m_hasReference = true;
        return;
    }
    qDebug() << "[probe_exec]"
             << "no reference probe in this run, height not stored:" << command->text() << this;
}
