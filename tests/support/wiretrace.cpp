/*
 * Turns the text trace of a link between station and controller into a list of typed events and
 * answers a test's questions about it. WireTrace::read parses the file once and keeps the events
 * in file order; the other WireTrace methods walk that list without changing it. Order carries the
 * meaning: several walks wait for one event, such as a reset or a leaving, before later ones
 * count. Where the machine's state or place matters, a report's text goes through
 * StatusReport::parse, whose result tells rest from motion.
 */
#include "wiretrace.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace support {

namespace {

// The trace writes bytes outside printable ASCII, and the backslash, as \xNN.
QByteArray unescape(const QByteArray &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        // An escape takes four characters, so one cut short by the end is copied as it stands. For
        // \x18 one byte of value 24 is added, i moves on by 3 and the loop's own step passes the
        // last digit.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bytes.append(char(text.mid(i + 2, 2).toInt(nullptr, 16)));
            i += 3;
        } else {
            bytes.append(text[i]);
        }
    }
    return bytes;
}

// "text #012", "text #-", either with a note after it: the text alone.
QByteArray lineText(const QByteArray &rest)
{
    // Anchored at the end, so a # within the text stays: "G1 X5 #012 (late)" gives "G1 X5".
    static const QRegularExpression number(QStringLiteral(" #(\\d{3}|-)( \\(.*\\))?$"));
    const QString text = QString::fromLatin1(rest);
    const QRegularExpressionMatch match = number.match(text);
    // Latin-1 makes one character of each byte, so the match's offset fits the bytes too. The mark
    // is cut before the escapes are resolved, so a resolved byte cannot pass for part of it.
    return unescape(match.hasMatch() ? rest.left(match.capturedStart()) : rest);
}

bool isReport(const QByteArray &line) { return line.startsWith('<'); }

} // namespace

WireTrace WireTrace::read(const QString &fileName)
{
    WireTrace trace;
    QFile file(fileName);
    // A file that cannot be opened gives a trace without events, just like one in which nothing
    // connected.
    if (!file.open(QIODevice::ReadOnly))
        return trace;
    bool connected = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().chopped(1);
        // A line holds time, direction, kind and text: "1.250 > LINE G0 X1 #003" gives 1.25, ">",
        // "LINE" and "G0 X1 #003". The text may be missing, but a line with fewer than two spaces
        // is passed over.
        const int firstSpace = line.indexOf(' ');
        const int secondSpace = line.indexOf(' ', firstSpace + 1);
        const int thirdSpace = line.indexOf(' ', secondSpace + 1);
        if (firstSpace < 0 || secondSpace < 0)
            continue;
        Event event;
        event.at = line.left(firstSpace).toDouble();
        const QByteArray direction = line.mid(firstSpace + 1, secondSpace - firstSpace - 1);
        const QByteArray kind = line.mid(secondSpace + 1, thirdSpace - secondSpace - 1);
        const QByteArray rest = thirdSpace < 0 ? QByteArray() : line.mid(thirdSpace + 1);
        // Set before the test below, so the connecting line itself is kept, as a note.
        if (direction == "-" && kind == "CONNECT")
            connected = true;
        if (!connected)
            continue;
        if (direction == ">" && kind == "RT") {
            event.kind = Event::Realtime;
            // Two characters of prefix are skipped: "0x18" becomes the single byte 24. A realtime
            // event thus holds exactly one byte, which the walks below rely on.
            event.text = QByteArray(1, char(rest.mid(2).toInt(nullptr, 16)));
        } else if (direction == ">" && kind == "LINE") {
            event.kind = Event::StationLine;
            event.text = lineText(rest);
        } else if (direction == "<" && kind == "LINE") {
            event.text = lineText(rest);
            event.kind = isReport(event.text) ? Event::Report : Event::Reply;
        } else if (direction == "=" && kind == "HELD") {
            event.kind = Event::Held;
            event.text = unescape(rest);
        } else if (direction == "=" && kind == "FINAL") {
            event.kind = Event::Final;
            event.text = unescape(rest);
        } else {
            event.kind = Event::Note;
            // Kept with its direction, so that a walk can look for a start such as "- EOF".
            event.text = line.mid(firstSpace + 1);
        }
        trace.events.append(event);
    }
    // The last final report wins; a final of another sort, such as an alarm, does not replace it.
    for (const Event &event : qAsConst(trace.events)) {
        if (event.kind == Event::Final && isReport(event.text))
            trace.finalStatus = event.text;
    }
    return trace;
}

// Only the first reset opens the walk; a later one counts as a stop byte. Reset, report, "!", "?",
// reset gives "!" and 0x18.
QByteArray WireTrace::stopBytes() const
{
    QByteArray bytes;
    bool reset = false;
    bool reported = false;
    for (const Event &event : events) {
        // The link's reset goes once a report showed the machine at rest.
        if (!reset) {
            reset = event.kind == Event::Realtime && event.text == "\x18";
            continue;
        }
        reported = reported || event.kind == Event::Report;
        if (reported && event.kind == Event::Realtime && event.text != "?")
            bytes += event.text;
    }
    return bytes;
}

// Wants reset, report, stop byte, query and report in this order. A report straight after the stop
// byte is not enough; one after the next query is.
bool WireTrace::reachedTheStationAfter(char stopByte) const
{
    bool reset = false;
    bool reported = false;
    bool sent = false;
    // The station's own query after the stop byte: another sender's query
    // just before the stop may be answered after it.
    bool asked = false;
    for (const Event &event : events) {
        if (!reset) {
            reset = event.kind == Event::Realtime && event.text == "\x18";
            continue;
        }
        if (asked && event.kind == Event::Report)
            return true;
        reported = reported || event.kind == Event::Report;
        sent = sent || (reported && event.kind == Event::Realtime && event.text.at(0) == stopByte);
        asked = asked || (sent && event.kind == Event::Realtime && event.text == "?");
    }
    return false;
}

QList<QByteArray> WireTrace::stationLines() const
{
    QList<QByteArray> lines;
    for (const Event &event : events) {
        if (event.kind == Event::StationLine)
            lines << event.text;
    }
    return lines;
}

// Whole lines are compared, without the trace's number: "G0 X1" is not counted in "G0 X10".
int WireTrace::timesSent(const QByteArray &line) const { return stationLines().count(line); }

QList<QByteArray> WireTrace::alarms() const
{
    QList<QByteArray> found;
    for (const Event &event : events) {
        if ((event.kind == Event::Reply || event.kind == Event::Final)
            && event.text.startsWith("ALARM:"))
            found << event.text;
    }
    return found;
}

QStringList WireTrace::alarmProblems() const
{
    QStringList problems;
    for (const QByteArray &alarm : alarms())
        problems << QStringLiteral("the controller printed ") + QString::fromLatin1(alarm);
    return problems;
}

QVector<WireTrace::Event> WireTrace::reports() const
{
    QVector<Event> found;
    for (const Event &event : events) {
        // Held events are taken whatever their text; a final must look like a report, since alarms
        // can come as finals too.
        if (event.kind == Event::Report || event.kind == Event::Held
            || (event.kind == Event::Final && isReport(event.text)))
            found << event;
    }
    return found;
}

// Reports have a kind of their own, so a start of "<" finds nothing here.
bool WireTrace::repliedWith(const QByteArray &start) const
{
    for (const Event &event : events) {
        if (event.kind == Event::Reply && event.text.startsWith(start))
            return true;
    }
    return false;
}

QString WireTrace::movedAtTheEnd() const
{
    // Those after the station's last leaving.
    QVector<QByteArray> finals;
    for (const Event &event : events) {
        if (event.kind == Event::Note && event.text.startsWith("- EOF"))
            finals.clear();
        if (event.kind == Event::Final && isReport(event.text))
            finals << event.text;
    }
    // A report asked for while the controller resets is lost, and a machine
    // left braking stands later: nothing to compare then.
    const auto firstRest = std::find_if(finals.cbegin(), finals.cend(),
        [](const QByteArray &report) { return StatusReport::parse(report).isRest(); });
    // Two reports are needed, the first at rest and one after it. Of Run, Idle at 1,2 and Idle at
    // 1,3 the Run is passed over and the other two are compared.
    if (firstRest == finals.cend() || firstRest + 1 == finals.cend())
        return QString();
    const QByteArray &before = *firstRest;
    const QByteArray &after = finals.last();
    if (StatusReport::parse(before).position == StatusReport::parse(after).position)
        return QString();
    return QStringLiteral("the machine moved after the station left: %1, then %2")
        .arg(QString::fromLatin1(before), QString::fromLatin1(after));
}

bool WireTrace::standsAtTheEnd(const QByteArray &after) const
{
    // The final reports after the station's last leaving, or the note.
    QVector<const Event *> finals;
    for (const Event &event : events) {
        // An empty text must be kept out, as every note starts with it and would clear the finals.
        if (event.kind == Event::Note
            && (event.text.startsWith("- EOF")
                || (!after.isEmpty() && event.text.startsWith(after))))
            finals.clear();
        // The pointers stay valid because nothing changes events during this const walk.
        if (event.kind == Event::Final && isReport(event.text))
            finals << &event;
    }
    if (finals.isEmpty())
        return false;
    const StatusReport last = StatusReport::parse(finals.last()->text);
    if (!last.isRest())
        return false;
    for (const Event *earlier : finals) {
        const StatusReport report = StatusReport::parse(earlier->text);
        // Rest at 10.0, 10.4 and 11.1 in one place is enough, as the first lies 1.1 before the
        // last; without it 0.7 is too short. A lone report is 0 from itself and gives false.
        if (finals.last()->at - earlier->at >= 1.0 && report.isRest()
            && report.position == last.position)
            return true;
    }
    return false;
}

QString WireTrace::summary() const
{
    // Indexed by the event's kind, so the entries must follow the order of its enumerators.
    static const char *const marks[] = { "> LINE", "> RT", "<", "<", "= HELD", "= FINAL", "-" };
    // From the first report on: the lines both ways but the settings and
    // the identification, the stop bytes each with the report before it,
    // the first and the last report held back, the end.
    QStringList text;
    QByteArray lastReport;
    bool reported = false;
    int held = 0;
    for (int i = 0; i < events.size(); ++i) {
        const Event &event = events[i];
        reported = reported || event.kind == Event::Report;
        if (!reported)
            continue;
        if (event.kind == Event::Report) {
            lastReport = event.text;
            continue;
        }
        if (event.kind == Event::Held) {
            // True for the end of a run of held reports. Three in a row show the first and the
            // third; held keeps counting, so a later run shows just its last.
            const bool last = i + 1 == events.size() || events[i + 1].kind != Event::Held;
            if (held++ > 0 && !last)
                continue;
        }
        if ((event.kind == Event::Realtime && event.text == "?")
            || (event.kind == Event::Reply
                && (event.text.startsWith('$') || event.text.startsWith('['))))
            continue;
        if (event.kind == Event::Realtime && !lastReport.isEmpty())
            text << QStringLiteral("      (last report %1)").arg(QString::fromLatin1(lastReport));
        const QString shown = event.kind == Event::Realtime
            ? QStringLiteral("0x") + QString::fromLatin1(event.text.toHex())
            : QString::fromLatin1(event.text);
        text << QStringLiteral("%1 %2 %3")
                    .arg(event.at, 0, 'f', 3)
                    .arg(QLatin1String(marks[event.kind]))
                    .arg(shown);
    }
    // Of 100 lines the first 20 and the last 40 stay. The FINAL line is added afterwards and is
    // not cut.
    if (text.size() > 60)
        text = text.mid(0, 20) + QStringList(QStringLiteral("...")) + text.mid(text.size() - 40);
    return text.join(QLatin1Char('\n')) + QStringLiteral("\nFINAL ")
        + QString::fromLatin1(finalStatus);
}

// Takes the report with or without its brackets.
// "<Hold:0|MPos:1.000,2.000,0.000|FS:500,8000|A:SF>" gives state "Hold:0", the position as text,
// rate 500, spindle 8000 and accessories "SF". A field not sent leaves its member at the default.
StatusReport StatusReport::parse(const QByteArray &report)
{
    StatusReport status;
    QByteArray body = report;
    if (body.startsWith('<'))
        body = body.mid(1);
    if (body.endsWith('>'))
        body.chop(1);
    const QList<QByteArray> fields = body.split('|');
    status.state = fields.value(0);
    for (const QByteArray &field : fields) {
        if (field.startsWith("MPos:")) {
            status.position = field.mid(5);
        } else if (field.startsWith("FS:") || field.startsWith("F:")) {
            const QList<QByteArray> values = field.mid(field.indexOf(':') + 1).split(',');
            status.rate = values.value(0).toDouble();
            // F: carries the rate alone; the missing second value then reads as 0.
            status.spindle = values.value(1).toDouble();
        } else if (field.startsWith("A:")) {
            status.accessories = field.mid(2);
        }
    }
    return status;
}

// The number after the colon decides: GRBL reports Hold:0 once the machine stands and Hold:1 while
// it still brakes.
bool StatusReport::isRest() const
{
    static const QList<QByteArray> rest { "Idle", "Alarm", "Check", "Sleep", "Hold:0", "Door:0",
        "Door:1" };
    return rest.contains(state);
}

// Not the opposite of isRest: a state in neither list, such as an empty one, makes both false.
bool StatusReport::isMotion() const
{
    static const QList<QByteArray> motion { "Run", "Jog", "Home", "Hold:1", "Door:2", "Door:3" };
    return motion.contains(state);
}

// In GRBL's A: field S and C stand for the spindle's two directions, F and M for flood and mist,
// so running coolant counts as well.
bool StatusReport::isToolOff() const
{
    return spindle == 0 && !accessories.contains('S') && !accessories.contains('C')
        && !accessories.contains('F') && !accessories.contains('M');
}

// Naming a moving state such as "Run" among the states does not help; it still fails isRest.
bool StatusReport::isAtRestIn(const QList<QByteArray> &states) const
{
    return states.contains(state) && isRest() && isToolOff();
}

} // namespace support
