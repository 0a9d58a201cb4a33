#pragma once

#include "support/wiretrace.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace support {

// What a stop of the station must have done, read from the wire and from
// where the machine stood after the station left.
struct StopVerdict
{
    static constexpr char feedHold = '!';
    static constexpr char jogCancel = char(0x85);
    static constexpr char safetyDoor = char(0x84);
    static constexpr char boardStop = '\x19';
    static constexpr char softReset = '\x18';

    // The byte that halts the motion, first of the stop's bytes.
    char halt = feedHold;
    // The board's stop byte after the halt, no sooner than about this delay
    // (ms); -1 for plain GRBL, which has none.
    int boardStopDelayMs = -1;
    // Plain GRBL that cannot be seen: the safety door after the hold.
    bool door = false;
    // The board's stop byte only once a report after the halt showed the
    // machine at rest, where reports came after the halt.
    bool stopByteAtRest = false;
    // The one alarm the case allows ("ALARM:6" for a cut homing cycle).
    QByteArray allowedAlarm;
    // The states the machine may be left in, whatever rate GRBL prints in
    // them.
    QList<QByteArray> restStates { "Idle", "Hold:0", "Door:0" };
    // And with its tool off (no spindle speed, no spindle or coolant in
    // A:); not judged where the board's stop byte, which the simulator
    // ignores, switches it off.
    bool toolOff = true;

    // Empty when the trace shows such a stop: the halt byte first, no other
    // alarm, every soft reset only after a report of rest that came after
    // the halt, and the final reports at rest (the tool off where asked) at
    // one position; otherwise what went wrong, with the wire logged.
    QString problem(const WireTrace &trace) const;
};

} // namespace support
