#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace support {

// What passed between the station and a controller, in order, and where the
// machine stood once the station had left: read from the simulator bridge's
// trace, or recorded by the fake machine's end of the link. The cases judge
// by it: the bytes sent and their order, the lines, the alarms and the
// final report.
struct WireTrace
{
    struct Event
    {
        enum Kind {
            StationLine, // a line from the station
            Realtime, // a real-time byte from the station
            Reply, // a line to the station that is no status report
            Report, // a status report the station got
            Held, // a status report held back from the station
            Final, // what the controller printed after the station left
            Note // the bridge's own doings (a line injected, the reports muted)
        };
        double at = 0; // seconds since the station connected
        Kind kind = Note;
        QByteArray text; // for Realtime the byte alone
    };

    QVector<Event> events;
    // The status report asked for once the station had gone (and again
    // later, where the case asked for it): the last one.
    QByteArray finalStatus;

    // Reads the bridge's trace file; events before the station connected
    // are left out.
    static WireTrace read(const QString &fileName);

    // The real-time bytes the station sent from the controller's first
    // report after the link's opening reset on, status polls left out.
    QByteArray stopBytes() const;
    // Whether a status report that the station asked for after the first of
    // the stop's bytes that is this one reached it.
    bool reachedTheStationAfter(char stopByte) const;
    QList<QByteArray> stationLines() const;
    // How often the station sent the line.
    int timesSent(const QByteArray &line) const;
    // The "ALARM:n" lines the controller printed, to the station or after.
    QList<QByteArray> alarms() const;
    // Each of them as a case's problem: "the controller printed ALARM:3".
    QStringList alarmProblems() const;
    // The reports the controller made, given to the station or held back,
    // and those after the station left.
    QVector<Event> reports() const;
    // Whether a line to the station starts with the text.
    bool repliedWith(const QByteArray &start) const;
    // Empty when the final reports (the first at rest after the station
    // left, and the last) show one position, or when there is no such pair;
    // else what they show: a machine that moved again.
    QString movedAtTheEnd() const;
    // Whether the last final report shows the machine at rest, at the
    // position of one at rest a second or more before it, with none but
    // final reports after the note that starts with after, where given.
    bool standsAtTheEnd(const QByteArray &after = QByteArray()) const;
    // A few events around the stop bytes and the end, for a failure's text.
    QString summary() const;
};

// Fields of a GRBL status report ("<Run|MPos:1.000,0.000,0.000|FS:300,0>").
struct StatusReport
{
    QByteArray state; // "Idle", "Hold:0", "Door:0", "Alarm" ...
    QByteArray position; // MPos as printed
    double rate = 0; // FS's feed
    double spindle = 0; // FS's speed
    QByteArray accessories; // A: when reported ("S", "C", "SF" ...)

    static StatusReport parse(const QByteArray &report);
    // GRBL's rest: Idle, Alarm, Check, Sleep or a completed hold (Hold:0,
    // Door:0, Door:1), whatever rate it prints. In a hold GRBL prints the
    // speed of the last segment it prepared, which the hold's end never
    // zeroes.
    bool isRest() const;
    // GRBL's motion: Run, Jog, Home and a hold under way (Hold:1, Door:2,
    // Door:3).
    bool isMotion() const;
    // No spindle speed, no spindle or coolant in A:.
    bool isToolOff() const;
    // At rest in one of the states given, with the tool off.
    bool isAtRestIn(const QList<QByteArray> &states) const;
};

} // namespace support
