/*
 * Judges a finished trace in one pass over its events, then by its final status. Faults are
 * collected rather than returned at the first, so one failed case tells everything that went
 * wrong, and the wire is logged only then. The pass keeps the halt's time and the latest report,
 * against which each later reset or stop byte is measured.
 */
#include "stopverdict.h"

#include <QStringList>
#include <QtDebug>

namespace support {

namespace {

QString hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ')); }

} // namespace

QString StopVerdict::problem(const WireTrace &trace) const
{
    QStringList problems;
    const QByteArray bytes = trace.stopBytes();
    if (!bytes.startsWith(halt))
        problems << QStringLiteral("the stop's bytes %1 do not begin with %2")
                        .arg(hex(bytes), hex(QByteArray(1, halt)));
    // With allowedAlarm left empty every alarm is a problem; a permitted one may come more than
    // once.
    for (const QByteArray &alarm : trace.alarms()) {
        if (alarm != allowedAlarm)
            problems << QStringLiteral("the controller printed ") + QString::fromLatin1(alarm);
    }
    double haltAt = -1;
    bool reported = false;
    QByteArray lastReport;
    double lastReportAt = -1;
    for (const WireTrace::Event &event : trace.events) {
        if (event.kind == WireTrace::Event::Report) {
            reported = true;
            lastReport = event.text;
            lastReportAt = event.at;
        }
        // The reset that opens the link comes before the first report.
        if (event.kind != WireTrace::Event::Realtime || !reported)
            continue;
        const char byte = event.text.at(0);
        if (byte == halt && haltAt < 0)
            haltAt = event.at;
        // A report no later than the halt says nothing of how the braking went: with the halt at
        // 2.0 s and the last report Idle at 1.9 s, a reset at 2.1 s is a problem. Where an alarm
        // is allowed the reset may cut a motion, so this is not judged.
        if (byte == softReset && allowedAlarm.isEmpty()
            && (lastReportAt <= haltAt || !StatusReport::parse(lastReport).isRest()))
            problems << QStringLiteral("the soft reset went at %1 s on the report %2")
                            .arg(event.at, 0, 'f', 3)
                            .arg(QString::fromLatin1(lastReport));
        // Unlike the soft reset, the stop byte passes when no report has come since the halt.
        if (byte == boardStop && stopByteAtRest && haltAt >= 0 && lastReportAt > haltAt
            && !StatusReport::parse(lastReport).isRest())
            problems << QStringLiteral("the board's stop byte went at %1 s on the report %2")
                            .arg(event.at, 0, 'f', 3)
                            .arg(QString::fromLatin1(lastReport));
        // Event times are in seconds, the delay in milliseconds: for a delay of 500 the byte
        // passes from 375 ms after the halt.
        if (byte == boardStop && boardStopDelayMs >= 0 && haltAt >= 0
            && (event.at - haltAt) * 1000 < boardStopDelayMs * 3 / 4)
            problems << QStringLiteral("the board's stop byte came %1 ms after the halt, the delay "
                                       "is %2 ms")
                            .arg(qRound((event.at - haltAt) * 1000))
                            .arg(boardStopDelayMs);
    }
    if (boardStopDelayMs >= 0 && !bytes.contains(boardStop))
        problems << QStringLiteral("no board's stop byte");
    // The search begins at the first halt byte, so a door sent only before it does not count.
    if (door && !bytes.mid(bytes.indexOf(halt)).contains(safetyDoor))
        problems << QStringLiteral("no safety door after the hold");
    const StatusReport final = StatusReport::parse(trace.finalStatus);
    // Rest alone is not enough: the state must also be listed in restStates.
    if (!final.isRest() || !restStates.contains(final.state) || (toolOff && !final.isToolOff()))
        problems << QStringLiteral("the machine was left as ")
                + QString::fromLatin1(trace.finalStatus);
    if (const QString moved = trace.movedAtTheEnd(); !moved.isEmpty())
        problems << moved;
    if (problems.isEmpty())
        return QString();
    qWarning().noquote() << "The wire:\n" + trace.summary();
    return problems.join(QStringLiteral("; "));
}

} // namespace support
