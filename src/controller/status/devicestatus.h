#pragma once

#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

namespace controller {

// The machine states a status report can name. Only the enumeration and its
// lookups live here; no object of the class is ever made. Scripts see the
// keys and values, so both are fixed: JOG sits between DOOR0 and DOOR1, and
// SLEEP, which came later, follows DISCONECTED.
class DeviceStatus : public QObject
{
    Q_OBJECT

public:
    enum Status {
        UNKNOWN = 0,
        IDLE = 1,
        ALARM = 2,
        RUN = 3,
        HOME = 4,
        HOLD0 = 5,
        HOLD1 = 6,
        QUEUE = 7,
        CHECK = 8,
        DOOR0 = 9,
        JOG = 10,
        DOOR1 = 11,
        DOOR2 = 12,
        DOOR3 = 13,
        DOOR4 = 14,
        DISCONECTED = 15,
        SLEEP = 16,
    };
    Q_ENUM(Status)

    // State value to (report text, display text).
    using Names = QMap<int, QPair<QString, QString>>;

    explicit DeviceStatus(QObject *parent = nullptr);

    // Built once; display texts are translated in the language of that moment.
    static Names names();
    // Empty for a value that is no state.
    static QString displayName(int status);
    // The state as a report prints it ("Hold:1"); empty for a value that is
    // no state.
    static QString reportText(int status);
    // Exact match of the whole text; UNKNOWN when nothing matches.
    static Status fromReportText(const QString &text);
    static Status fromReportText(const QStringRef &text);

    // GRBL's rest: Idle, Alarm, Check, Sleep and a hold it has completed
    // (isHeld), whatever rate the report prints. Nothing moves until a line
    // or a cycle start says so.
    static bool isRest(Status status);
    // GRBL's motion: Run, Jog, Home, a hold under way (Hold:1) and the
    // door's hold while the machine brakes into it or comes out (Door:2 and
    // above).
    static bool isMotion(Status status);
    // A hold GRBL has completed (Hold:0, the older Queue, Door:0, Door:1):
    // the machine stands with its motion kept, and moves on at a cycle
    // start.
    static bool isHeld(Status status);
};

} // namespace controller
