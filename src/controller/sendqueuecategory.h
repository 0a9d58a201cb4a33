#pragma once

#include "util/error.h"

namespace error {

// Why the send queue could not send a command it had taken. Such a command
// never reaches the controller; it ends with this error as its final reply.
class SendQueueCategory : public QObject, public CategoryBase<SendQueueCategory>
{
    Q_OBJECT
public:
    CNC_TYPE_ID(SendQueueCategory, 0xBA5BA15DC039CA73ull)

    enum Code {
        // A CR or LF inside the command would end its line early on the wire.
        LineBreakInCommand = 1,
        // Every sequence number is held by a command that is not done yet.
        NoFreeSequenceNumber = 2,
        // The controller has not answered in the station's framing yet: only
        // its identification and real-time bytes go to it.
        FramingNotShown = 3,
        // The controller answered a framed line without the frame, as plain
        // GRBL does: only real-time bytes go to it for the rest of the link.
        FramingNotTaken = 4,
        // The controller sends no status reports: the machine's state is
        // unknown, and no line that may move it goes until they come back.
        ReportsSilent = 5,
        // A stop is under way: nothing that may move the machine starts
        // until it has ended.
        StopUnderWay = 6,
        // No status report has come since the controller's reset or the
        // link's opening: the machine's state is not known yet.
        NoReportSinceReset = 7,
        // A job is running and the homing cycle is none of its lines: it
        // would wait behind the job, or home the machine in its middle.
        HomingDuringRun = 9,
        // The machine is held, in check mode, jogs, or moves without a line
        // of the station's before it: GRBL homes only from Idle or Alarm.
        // The extra "state" names the state.
        HomingNotAtRest = 10,
        // The machine was not seen at rest within the homing's wait.
        HomingRestNotSeen = 11,
        // A homing cycle waits for the machine at rest or runs: only the
        // lines of the job that homes may go behind it.
        HomingUnderWay = 12,
        // The queue is blocked (SendQueue::BlockId): the controller is not
        // connected, is being reset, a run's stop holds the queue, or the
        // station is closing. A line is refused then, never kept for later.
        NotConnected = 13,
        ResetUnderWay = 14,
        RunBeingStopped = 15,
        StationClosing = 16,
    };

    static const SendQueueCategory *instance();
    static Error make(Code code);

    QString message(const Error &error) const override;
};

} // namespace error
