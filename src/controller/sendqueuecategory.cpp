/*
 * Pairs the send queue's refusal codes with translated text. make() ties a code to the single
 * category object, and message() later receives that error and picks the sentence by its code. Two
 * of the sentences also need a value carried by the error as an extra; make() sets none, so it has
 * to be attached to the error separately.
 */
#include "sendqueuecategory.h"

#include "sequencenumber.h"

namespace error {

const SendQueueCategory *SendQueueCategory::instance()
{
    // Built on the first call and kept until the program ends, so the pointer given to each error
    // made here stays valid and is the same one every time.
    static const SendQueueCategory category;
    return &category;
}

Error SendQueueCategory::make(Code code) { return Error(code, instance()); }

QString SendQueueCategory::message(const Error &error) const
{
    switch (error.code()) {
    case LineBreakInCommand:
        return tr("The command holds a line break and cannot be sent as one line.");
    case NoFreeSequenceNumber:
        // Filled from the constant that sizes the number table, so the text says 256 and follows
        // if the table changes.
        return tr("All %1 sequence numbers are held by unfinished commands.")
            .arg(controller::SequenceNumber::numberCount);
    case FramingNotShown:
        return tr("The controller has not yet answered with the station's sequence numbers: "
                  "until it does, the station sends it nothing but its identification, its "
                  "stops, the release from the mobile app and the Bluetooth query.");
    case FramingNotTaken:
        return tr("This controller answers without the station's sequence numbers, as plain GRBL "
                  "firmware does: it is not one of the maker's controllers. The station sends it "
                  "nothing but its stops.");
    case ReportsSilent:
        return tr("The controller has sent no status report for a while: the machine's state is "
                  "unknown, and no line that may move it is sent until its reports come back.");
    case NoReportSinceReset:
        return tr("The controller has sent no status report since it was reset or connected: the "
                  "machine's state is not known yet, and no line that may move it is sent until "
                  "one comes.");
    case HomingDuringRun:
        return tr("A job is running: a homing cycle (\"$H\") that is not the job's own is "
                  "refused, as it would wait behind the job's lines or home the machine in the "
                  "middle of the job. Home the machine before the job or after it.");
    case HomingNotAtRest:
        return tr("The machine is %1: it homes only from Idle or Alarm, so the homing cycle "
                  "(\"$H\") is refused.")
            .arg(error.extra(QStringLiteral("state")).toString());
    case HomingRestNotSeen:
        // The extra has to hold whole seconds, while SendQueue keeps its wait in milliseconds: the
        // default of 30000 must arrive here as 30.
        return tr("The machine was not seen at rest within %1 s of the lines before the homing "
                  "cycle (\"$H\"): the homing cycle is refused.")
            .arg(error.extra(QStringLiteral("seconds")).toInt());
    case HomingUnderWay:
        return tr("A homing cycle waits for the machine to rest or runs: no line that may move "
                  "the machine is sent until it has ended.");
    case StopUnderWay:
        return tr("The machine is being stopped: no line that may move it is sent until the "
                  "stop has ended.");
    case NotConnected:
        return tr("The controller is not connected: the line was not sent.");
    case ResetUnderWay:
        return tr("The controller is being reset: no line is sent until it has started again. "
                  "Send the line once it has.");
    case RunBeingStopped:
        return tr("A run is being stopped: no line is sent until its stop has ended.");
    case StationClosing:
        return tr("The station is closing: no line is sent any more.");
    }
    // Reached by a code without a case above, for example 8, which the enum leaves out; the number
    // in the text is then the only clue to the cause.
    return tr("The command could not be sent (code %1).").arg(error.code());
}

} // namespace error
