#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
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
    // report on (the reset that opens the link comes before it), status
    // polls left out.
    QByteArray stopBytes() const;
    QList<QByteArray> stationLines() const;
    // How often the station sent the line.
    int timesSent(const QByteArray &line) const;
    // The "ALARM:n" lines the controller printed, to the station or after.
    QList<QByteArray> alarms() const;
    // The reports the controller made, given to the station or held back,
    // and those after the station left.
    QVector<Event> reports() const;
    // Whether a line to the station starts with the text.
    bool repliedWith(const QByteArray &start) const;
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
    // At rate 0, the spindle stopped, no spindle or coolant in A:, in one of
    // the states given.
    bool isAtRestIn(const QList<QByteArray> &states) const;
};

} // namespace support
