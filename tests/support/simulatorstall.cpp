#include "simulatorstall.h"

namespace support {

namespace {

bool isAnswer(const QByteArray &line) { return line == "ok" || line.startsWith("error:"); }

// GRBL at Idle takes every line it holds within a pass of its main loop,
// but a line that syncs with the planner (M30, M3, G4) waits for the cycle
// to end. Where the simulator's stepper ran its segments dry while GRBL's
// main loop was off the processor, the cycle ended mid-block with blocks
// still planned and that line waits for good: Idle at one position with a
// station line unanswered. Only where the trace carries the answers.
QString segmentsRunDry(const WireTrace &trace, double limitSeconds)
{
    int unanswered = 0;
    bool answersTraced = false;
    const WireTrace::Event *idleFrom = nullptr;
    QByteArray position;
    for (const WireTrace::Event &event : trace.events) {
        if (event.kind == WireTrace::Event::StationLine) {
            ++unanswered;
        } else if (event.kind == WireTrace::Event::Realtime && event.text == "\x18") {
            unanswered = 0;
        } else if ((event.kind == WireTrace::Event::Reply || event.kind == WireTrace::Event::Final)
            && isAnswer(event.text)) {
            answersTraced = true;
            unanswered = qMax(0, unanswered - 1);
            idleFrom = nullptr;
        }
        if (!event.text.startsWith('<') || event.kind == WireTrace::Event::Realtime)
            continue;
        const StatusReport report = StatusReport::parse(event.text);
        if (report.state != "Idle" || unanswered == 0) {
            idleFrom = nullptr;
            continue;
        }
        if (!idleFrom || report.position != position) {
            idleFrom = &event;
            position = report.position;
        } else if (answersTraced && event.at - idleFrom->at > limitSeconds) {
            return QStringLiteral(
                "the simulator ran its segments dry: %1 with %2 line(s) unanswered from %3 s to "
                "%4 s")
                .arg(QString::fromLatin1(event.text))
                .arg(unanswered)
                .arg(idleFrom->at, 0, 'f', 3)
                .arg(event.at, 0, 'f', 3);
        }
    }
    return QString();
}

} // namespace

QString simulatorStall(const WireTrace &trace, double limitSeconds)
{
    if (const QString dry = segmentsRunDry(trace, limitSeconds); !dry.isEmpty())
        return dry;
    const QVector<WireTrace::Event> reports = trace.reports();
    int from = -1;
    StatusReport first;
    for (int i = 0; i < reports.size(); ++i) {
        const StatusReport report = StatusReport::parse(reports[i].text);
        const bool stuck = from >= 0 && report.isMotion() && report.position == first.position;
        if (!stuck) {
            from = report.isMotion() ? i : -1;
            first = report;
            continue;
        }
        if (reports[i].at - reports[from].at > limitSeconds)
            return QStringLiteral("the simulator stalled: %1 from %2 s to %3 s")
                .arg(QString::fromLatin1(reports[i].text))
                .arg(reports[from].at, 0, 'f', 3)
                .arg(reports[i].at, 0, 'f', 3);
    }
    return QString();
}

} // namespace support
