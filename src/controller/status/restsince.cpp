/*
 * Turns successive status reports into a verdict of motion, confirmed rest or nothing yet.
 */
#include "restsince.h"

#include "cncstatus.h"

namespace controller {

RestSince::Shown RestSince::take(const CncStatus &status)
{
    if (status.isMotion()) {
        m_firstRestAtPoll.reset();
        return Shown::Motion;
    }
    // A state that is neither leaves a rest already noted standing.
    if (!status.isRest())
        return Shown::Nothing;
    if (!m_firstRestAtPoll) {
        m_firstRestAtPoll = status.pollCount();
        return Shown::Nothing;
    }
    return status.pollCount() > *m_firstRestAtPoll ? Shown::Rest : Shown::Nothing;
}

} // namespace controller
