#pragma once

#include <QtGlobal>

#include <optional>

namespace controller {

class CncStatus;

// What the reports show of the machine since a moment the station picked: a
// line's answer, a cycle start or a feed hold it wrote. A report that comes
// after that moment may have been made before it (GRBL prints a pending
// report before it starts the cycle of a line it has just answered), so rest
// is shown only by a report at rest that answers a poll written after an
// earlier report at rest came: reports a poll period apart, two or more. A
// report of motion shows motion at once.
class RestSince
{
public:
    enum class Shown { Nothing, Rest, Motion };

    // Looks from now on.
    void restart() { m_firstRestAtPoll.reset(); }
    // Takes the report the status has just taken in.
    Shown take(const CncStatus &status);

private:
    // The poll count when the first report at rest came.
    std::optional<quint64> m_firstRestAtPoll;
};

} // namespace controller
