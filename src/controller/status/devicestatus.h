#pragma once

#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

namespace controller {

// The machine states a status report can name. Only the enumeration and its
// lookups live here; no object of the class is ever made. Scripts see the
// keys and values, so both are fixed: JOG sits between DOOR0 and DOOR1.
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
    };
    Q_ENUM(Status)

    // State value to (report text, display text).
    using Names = QMap<int, QPair<QString, QString>>;

    explicit DeviceStatus(QObject *parent = nullptr);

    // Built once; display texts are translated in the language of that moment.
    static Names names();
    // Empty for a value that is no state.
    static QString displayName(int status);
    // Exact match of the whole text; UNKNOWN when nothing matches.
    static Status fromReportText(const QString &text);
    static Status fromReportText(const QStringRef &text);
};

} // namespace controller
