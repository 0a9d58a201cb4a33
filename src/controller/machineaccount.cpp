/*
 * Answers questions about the machine by joining the last status report with what the queue has
 * sent since. The simple questions read one source each, and mayBeMoving(), needsStop() and
 * isKnownAtRest() combine them so that doubt counts against rest. Nothing is stored but the two
 * pointers, which must outlive the view; where one is null, its simple questions answer false,
 * zero or UNKNOWN.
 */
#include "machineaccount.h"

#include "controller.h"
#include "sendqueue.h"
#include "sendqueuecategory.h"
#include "status/cncstatus.h"

namespace controller {

MachineAccount::MachineAccount(const CncStatus *status, const SendQueue *queue)
    : m_status(status)
    , m_queue(queue)
{ }

// A queue that is not a SendQueue gives null here, as a null controller does.
MachineAccount::MachineAccount(const Controller *controller)
    : MachineAccount(controller ? controller->status.object() : nullptr,
        controller ? dynamic_cast<const SendQueue *>(controller->sendQueue.object()) : nullptr)
{ }

DeviceStatus::Status MachineAccount::state() const
{
    return m_status ? m_status->status() : DeviceStatus::UNKNOWN;
}

bool MachineAccount::isReported() const { return m_status && m_status->isValid(); }

int MachineAccount::ageMs() const { return m_status ? m_status->silentMs() : 0; }

bool MachineAccount::isSilent() const { return m_status && m_status->isSilent(); }

bool MachineAccount::hasActedSinceReport() const
{
    return m_queue && m_queue->hasActedSinceReport();
}

bool MachineAccount::hasMovedSinceReport() const
{
    return m_queue && m_queue->hasMovedSinceReport();
}

bool MachineAccount::isHoming() const { return m_queue && m_queue->isHoming(); }

bool MachineAccount::isToolOn() const
{
    return m_status && (m_status->isToolWorking() || m_status->isFlood() || m_status->isMist());
}

bool MachineAccount::mayBeMoving() const
{
    return isSilent() || DeviceStatus::isMotion(state()) || hasMovedSinceReport();
}

bool MachineAccount::needsStop() const
{
    return mayBeMoving() || DeviceStatus::isHeld(state()) || isToolOn() || hasActedSinceReport();
}

bool MachineAccount::isKnownAtRest() const
{
    if (isSilent() || isHoming() || !DeviceStatus::isRest(state()))
        return false;
    // A line sent during a hold does not undo the rest; only a resume since the report does.
    if (DeviceStatus::isHeld(state()))
        return !(m_queue && m_queue->hasResumedSinceReport());
    return !hasActedSinceReport();
}

bool MachineAccount::hasDoneAll() const
{
    return isKnownAtRest() && !DeviceStatus::isHeld(state());
}

// Goes by the last report alone: unlike isKnownAtRest(), it looks neither at silence nor at lines
// sent since.
bool MachineAccount::isAtRestAndOff() const
{
    return m_status && DeviceStatus::isRest(state()) && !isToolOn()
        && !(m_status->spindleSpeed() > 0);
}

error::Error MachineAccount::unknownStateReason() const
{
    using Category = error::SendQueueCategory;
    // Silence is tested first, so it is the reason given even when no valid report came either.
    if (isSilent())
        return Category::make(Category::ReportsSilent);
    if (!isReported())
        return Category::make(Category::NoReportSinceReset);
    return {};
}

} // namespace controller
