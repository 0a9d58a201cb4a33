#include "sendqueuecategory.h"

#include "sequencenumber.h"

namespace error {

const SendQueueCategory *SendQueueCategory::instance()
{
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
    case StopUnderWay:
        return tr("The machine is being stopped: no line that may move it is sent until the "
                  "stop has ended.");
    }
    return tr("The command could not be sent (code %1).").arg(error.code());
}

} // namespace error
