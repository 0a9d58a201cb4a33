/*
 * Judges one link's opening from a recorded wire trace. A single loop gathers the facts up to the
 * first reset byte, plus the alarms on either side of it; the checks after the loop then each add
 * their own sentence, so one result can name several problems at once.
 */
#include "openingverdict.h"

#include <QStringList>
#include <QtDebug>

namespace support {

QString OpeningVerdict::problem(const WireTrace &trace) const
{
    QStringList problems;
    int links = 0;
    bool polled = false;
    int reports = 0;
    bool held = false;
    QByteArray lastReport;
    double resetAt = -1;
    QList<QByteArray> alarms;
    for (const WireTrace::Event &event : trace.events) {
        // Links are told apart by counting connect notes, so events before the first note belong
        // to link 0 and match no link from 1 up.
        if (event.kind == WireTrace::Event::Note && event.text.startsWith("- CONNECT"))
            ++links;
        if (links != link)
            continue;
        // What the controller printed on this link, and after the station left it.
        if ((event.kind == WireTrace::Event::Reply || event.kind == WireTrace::Event::Final)
            && event.text.startsWith("ALARM:"))
            alarms << event.text;
        // Freezes polls, reports and hold at the first reset, so lastReport is what the wire had
        // shown when it went. The alarm test stands above this line because an alarm after the
        // reset counts too.
        if (resetAt >= 0)
            continue;
        if (event.kind == WireTrace::Event::Report) {
            ++reports;
            lastReport = event.text;
        } else if (event.kind == WireTrace::Event::Realtime && event.text == "?") {
            polled = true;
        } else if (event.kind == WireTrace::Event::Realtime && event.text == "!") {
            held = true;
        } else if (event.kind == WireTrace::Event::Realtime && event.text == "\x18") {
            resetAt = event.at;
        }
    }
    const QString at = QString::number(resetAt, 'f', 3);
    const QString last
        = lastReport.isEmpty() ? QStringLiteral("none") : QString::fromLatin1(lastReport);
    if (resetAt < 0) {
        problems << QStringLiteral("no reset");
    } else {
        if (!polled)
            problems << QStringLiteral("the reset at %1 s came before any poll").arg(at);
        if (!StatusReport::parse(lastReport).isRest())
            problems << QStringLiteral("the reset at %1 s came on the report %2").arg(at, last);
        if (atRestFromTheStart && held)
            problems
                << QStringLiteral("the machine at rest was held before the reset at %1 s").arg(at);
        // With promptReports at 5, a reset after the fifth report passes and one after the sixth
        // is a problem.
        if (atRestFromTheStart && reports > promptReports)
            problems << QStringLiteral("the reset at %1 s came with the %2th report, not at the "
                                       "rest the first ones showed")
                            .arg(at)
                            .arg(reports);
    }
    for (const QByteArray &alarm : qAsConst(alarms))
        problems << QStringLiteral("the controller printed ") + QString::fromLatin1(alarm);
    // Runs without a reset too; lastReport is then the last report of the whole link.
    if (leftWhereReset) {
        const StatusReport final = StatusReport::parse(trace.finalStatus);
        if (!final.isRest() || !final.isToolOff()
            || final.position != StatusReport::parse(lastReport).position)
            problems << QStringLiteral("the machine was left as %1, the last report before the "
                                       "reset was %2")
                            .arg(QString::fromLatin1(trace.finalStatus), last);
    }
    if (problems.isEmpty())
        return QString();
    qWarning().noquote() << "The wire:\n" + trace.summary();
    return problems.join(QStringLiteral("; "));
}

} // namespace support
