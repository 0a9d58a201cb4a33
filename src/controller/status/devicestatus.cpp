/*
 * Holds one table from state value to report text and display text, and sorts the states into
 * rest, motion and held. The lookups in both directions read that table, which is built on first
 * use and not changed afterwards. The three predicates do not use it, so a new state needs a row
 * here and a place in them as well.
 */
#include "devicestatus.h"

namespace controller {

namespace {

DeviceStatus::Names buildNames()
{
    struct Row
    {
        DeviceStatus::Status status;
        const char *reportText;
        QString displayText;
    };
    // The report texts are the controller's own, misspelling included.
    const Row rows[] = {
        { DeviceStatus::UNKNOWN, "Unknown", DeviceStatus::tr("Unknown") },
        { DeviceStatus::IDLE, "Idle", DeviceStatus::tr("Idle") },
        { DeviceStatus::ALARM, "Alarm", DeviceStatus::tr("Alarm") },
        { DeviceStatus::RUN, "Run", DeviceStatus::tr("Run") },
        { DeviceStatus::HOME, "Home", DeviceStatus::tr("Home") },
        { DeviceStatus::HOLD0, "Hold:0", DeviceStatus::tr("Hold") },
        { DeviceStatus::HOLD1, "Hold:1", DeviceStatus::tr("Hold") },
        { DeviceStatus::QUEUE, "Queue", DeviceStatus::tr("Queue") },
        { DeviceStatus::CHECK, "Check", DeviceStatus::tr("Check") },
        { DeviceStatus::DOOR0, "Door:0", DeviceStatus::tr("Door") },
        { DeviceStatus::JOG, "Jog", DeviceStatus::tr("Jog") },
        { DeviceStatus::DOOR1, "Door:1", DeviceStatus::tr("Door") },
        { DeviceStatus::DOOR2, "Door:2", DeviceStatus::tr("Door") },
        { DeviceStatus::DOOR3, "Door:3", DeviceStatus::tr("Door") },
        { DeviceStatus::DOOR4, "Door:4", DeviceStatus::tr("Door") },
        { DeviceStatus::DISCONECTED, "Disconected", DeviceStatus::tr("Disconected") },
        { DeviceStatus::SLEEP, "Sleep", DeviceStatus::tr("Sleep") },
    };
    DeviceStatus::Names names;
    // Row order does not matter, since the map sorts by state value.
    for (const Row &row : rows)
        names.insert(row.status, qMakePair(QString::fromLatin1(row.reportText), row.displayText));
    return names;
}

const DeviceStatus::Names &namesTable()
{
    // Whichever lookup comes first builds the table, even one for a report text, so a translator
    // has to be installed before that.
    static const DeviceStatus::Names table = buildNames();
    return table;
}

} // namespace

DeviceStatus::DeviceStatus(QObject *parent)
    : QObject(parent)
{ }

DeviceStatus::Names DeviceStatus::names() { return namesTable(); }

// A missing key yields a default pair, hence the empty string.
QString DeviceStatus::displayName(int status) { return namesTable().value(status).second; }

QString DeviceStatus::reportText(int status) { return namesTable().value(status).first; }

DeviceStatus::Status DeviceStatus::fromReportText(const QString &text)
{
    // The reference only views the caller's string, which outlives this call.
    return fromReportText(QStringRef(&text));
}

DeviceStatus::Status DeviceStatus::fromReportText(const QStringRef &text)
{
    const Names &table = namesTable();
    // Searches the report texts, as display texts are not unique: "Hold" stands for two states.
    // Case and suffix count, so a bare "Hold" matches nothing.
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it->first == text)
            return Status(it.key());
    }
    return UNKNOWN;
}

bool DeviceStatus::isRest(Status status)
{
    switch (status) {
    case IDLE:
    case ALARM:
    case CHECK:
    case SLEEP:
        return true;
    default:
        // Adds HOLD0, QUEUE, DOOR0 and DOOR1. UNKNOWN and DISCONECTED are neither rest nor motion,
        // so a false here does not mean that the machine moves.
        return isHeld(status);
    }
}

bool DeviceStatus::isMotion(Status status)
{
    switch (status) {
    case RUN:
    case JOG:
    case HOME:
    // HOLD1 is motion while HOLD0 is held, so the two holds must not be merged.
    case HOLD1:
    case DOOR2:
    case DOOR3:
    case DOOR4:
        return true;
    default:
        return false;
    }
}

bool DeviceStatus::isHeld(Status status)
{
    return status == HOLD0 || status == QUEUE || status == DOOR0 || status == DOOR1;
}

} // namespace controller
