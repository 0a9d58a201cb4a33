#pragma once

#include "support/wiretrace.h"

#include <QString>

namespace support {

// What the opening of a link must have done, read from the wire: the
// station polls before it resets the controller, and the reset goes only
// once a report shows the machine at rest, so that it cuts no motion and
// the machine keeps its position.
struct OpeningVerdict
{
    // Which of the trace's links: 1 for the first the station opened, 2 for
    // the one it opened after that (its reconnect, or a start again).
    int link = 1;
    // The machine was at rest from the start: no feed hold, and the reset
    // comes once the first reports showed the rest (two a poll apart, one
    // more where a poll was under way; the rest is room for busy cores), not
    // after a limit's many polls.
    bool atRestFromTheStart = false;
    static constexpr int promptReports = 5;
    // The machine was left at rest where the last report before that reset
    // showed it: for the last link of the trace.
    bool leftWhereReset = true;

    // Empty when the trace shows such an opening and no alarm on that link;
    // otherwise what went wrong, with the wire logged.
    QString problem(const WireTrace &trace) const;
};

} // namespace support
