#pragma once

#include "status/devicestatus.h"
#include "util/error.h"

namespace controller {

class CncStatus;
class Controller;
class SendQueue;

// What the station knows of the machine, the one reading every stop and gate
// asks: the last status report it could read (its state, and its age by the
// station's polls), whether reports still come, and what the station sent
// since that report that may move the machine. A report tells nothing of a
// line or a cycle start that went after it, and nothing at all once the
// reports have fallen silent; a report the station could not read never
// came (CncStatus drops it). A view: it reads the status and the queue as
// they are when asked.
class MachineAccount
{
public:
    MachineAccount(const CncStatus *status, const SendQueue *queue);
    explicit MachineAccount(const Controller *controller);

    // The last readable report's state; UNKNOWN until one came since the
    // link opened or the controller reset.
    DeviceStatus::Status state() const;
    // A readable report came since the link opened or the controller reset.
    bool isReported() const;
    // How long, by the station's polls, since the last readable report.
    int ageMs() const;
    // No readable report for the silence time: the last one is no state.
    bool isSilent() const;
    // A line that may move the machine or switch its tool, or a cycle
    // start, went and no report since shows what it does.
    bool hasActedSinceReport() const;
    // The same for a line that may move the machine (a speed or a coolant
    // line alone moves nothing), or a cycle start.
    bool hasMovedSinceReport() const;
    // The station's homing cycle runs; the controller reports nothing
    // meanwhile.
    bool isHoming() const;
    // The last report shows the spindle or the coolant on.
    bool isToolOn() const;

    // The machine may be moving now: its reports are silent, the last one
    // shows motion (Run, Jog, Home, Hold:1, Door:2 and above), or the
    // station sent something that may move it since.
    bool mayBeMoving() const;
    // A stop has something to do: the machine may be moving, stands in a
    // hold with its motion kept, its tool works, or a line that may switch
    // it went since the last report.
    bool needsStop() const;
    // The machine stands: a report of rest younger than the silence, and
    // nothing sent since that may move it (a held machine moves again only
    // on a cycle start, one at rest on a line).
    bool isKnownAtRest() const;
    // Known at rest and not held: it has done all it was sent.
    bool hasDoneAll() const;
    // The last report shows the machine at rest with its spindle and
    // coolant off (its accessories, and its spindle speed).
    bool isAtRestAndOff() const;
    // Why the machine's state is not known, as the send queue refuses a
    // line that may act for it; the empty error when it is.
    error::Error unknownStateReason() const;

private:
    const CncStatus *m_status;
    const SendQueue *m_queue;
};

} // namespace controller
