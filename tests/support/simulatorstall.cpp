#include "simulatorstall.h"

namespace support {

namespace {

// Also a rate above 0 in any state: the firmware reports one only while its
// steppers run, where the starved harness has been seen to report a settled
// hold at the rate it braked from, at one position.
bool reportsMotion(const StatusReport &report)
{
    const QByteArray &state = report.state;
    return state == "Run" || state == "Jog" || state == "Hold:1" || state == "Door:1"
        || state == "Door:2" || state == "Door:3" || report.rate > 0;
}

} // namespace

QString simulatorStall(const WireTrace &trace, double limitSeconds)
{
    const QVector<WireTrace::Event> reports = trace.reports();
    int from = -1;
    StatusReport first;
    for (int i = 0; i < reports.size(); ++i) {
        const StatusReport report = StatusReport::parse(reports[i].text);
        const bool stuck = from >= 0 && reportsMotion(report) && report.position == first.position;
        if (!stuck) {
            from = reportsMotion(report) ? i : -1;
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
