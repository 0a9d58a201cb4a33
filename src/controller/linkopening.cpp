/*
 * Decides when a freshly opened link may reset the controller, and with what account for the
 * operator. Each report comes in through takeReport(), which either finds confirmed rest, starts
 * the one stop, or goes on waiting; the limit timer forces a decision through onLimit() when no
 * rest has been shown. These paths meet in resetNow(), which ends the look before it calls the
 * reset. The flags for stopping, stopped and ended keep reports, the stop and the timer from
 * acting twice.
 */
#include "linkopening.h"

#include "controller.h"
#include "executors/machinestop.h"
#include "status/cncstatus.h"

#include <QDebug>

#include <utility>

namespace controller {

namespace {

const CncStatus *statusOf(const Controller *controller)
{
    return controller ? controller->status.object() : nullptr;
}

} // namespace

LinkOpening::LinkOpening(Controller *controller, int limitMs, Reset reset)
    : QObject(controller)
    , m_controller(controller)
    , m_reset(std::move(reset))
    , m_limitMs(limitMs)
{
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, &LinkOpening::onLimit);
    // The limit counts from construction, so the object is to be made when the link opens.
    m_limit.start(limitMs);
}

QString LinkOpening::linesRefusedReason()
{
    return tr("The link has just opened: the station is looking at the machine, and resets the "
              "controller once a report shows the machine at rest. Until then it sends nothing "
              "but status polls and stops.");
}

// Every report goes through m_rest, even while a stop runs, because take() stands first in its
// condition. m_found keeps only the first state of motion: with Run and then Idle it stays Run,
// while m_lastState becomes Idle, and the accounts can name both.
void LinkOpening::takeReport()
{
    const CncStatus *status = statusOf(m_controller);
    if (m_ended || !status)
        return;
    m_seen = true;
    m_lastState = DeviceStatus::reportText(status->status());
    if (status->isMotion() && m_found.isEmpty())
        m_found = m_lastState;
    // A stop under way judges rest by itself, and resets the controller
    // once the reports show it.
    if (m_rest.take(*status) == RestSince::Shown::Rest && !m_stopping)
        onRest();
    else if (isSeenMoving() && !m_stopping && !m_stopped)
        startStop();
}

// Homing is motion too, but it is left out here so that the cycle is waited for and not stopped.
bool LinkOpening::isSeenMoving() const
{
    const CncStatus *status = statusOf(m_controller);
    return status && status->isMotion() && !status->isHome();
}

// If no stop was made, a state in m_found can only be homing, since takeReport() answers other
// motion with a stop. With m_found empty the account stays empty, and the operator is told
// nothing.
void LinkOpening::onRest()
{
    if (m_stopped)
        resetNow(stoppedAccount(), true);
    else if (!m_found.isEmpty())
        resetNow(tr("When the link opened, the controller was homing (it reported %1). The "
                    "station waited for the cycle's end and reset the controller once a report "
                    "showed the machine at rest (%2).")
                     .arg(m_found, m_lastState),
            true);
    else
        resetNow(QString(), true);
}

QString LinkOpening::stoppedAccount() const
{
    return tr("When the link opened, the machine was moving (the controller reported %1). The "
              "station stopped it with a feed hold and reset the controller only once a report "
              "showed the machine at rest (%2): its position was kept.")
        .arg(m_found, m_lastState);
}

void LinkOpening::startStop()
{
    qWarning().noquote() << "[ctrl]"
                         << QStringLiteral("The link opened on a machine that the controller "
                                           "reports as %1: it is stopped before the controller "
                                           "is reset")
                                .arg(m_lastState);
    // Set before the call, so that neither a report nor the limit acts while the stop runs, and so
    // that onStopped() clears it last however soon it is called.
    m_stopping = true;
    stopMachine(
        m_controller, this, [this] { return !m_ended; }, [this] { onStopped(); });
}

void LinkOpening::onStopped()
{
    // m_stopped stays set for good, so later reports of motion start no second stop.
    m_stopping = false;
    m_stopped = true;
    if (m_ended)
        return;
    const CncStatus *status = statusOf(m_controller);
    // The stop gave up before its own reset; a fresh report of rest since
    // lets the link's reset go.
    if (status && status->isRest() && !status->isSilent()) {
        onRest();
        return;
    }
    // A limit that ran out during the stop was only noted by onLimit(); its decision is made now.
    if (m_limitPassed)
        onLimit();
}

void LinkOpening::onLimit()
{
    // Noted before the early return, so that onStopped() can catch up on it.
    m_limitPassed = true;
    if (m_ended || m_stopping)
        return;
    const CncStatus *status = statusOf(m_controller);
    const QString lossWarning = tr("a motion or a homing cycle that the reset cut has lost the "
                                   "position.");
    // An old report is no better than none: once the reports are silent, the last state decides
    // nothing. The operator's text counts whole seconds, so a limit of 4500 ms is told as 4 s.
    if (!m_seen || !status || status->isSilent()) {
        qWarning().noquote() << "[ctrl]"
                             << QStringLiteral("The controller answered no status poll in the %1 "
                                               "ms after the link opened: it was not seen, and "
                                               "is reset all the same")
                                    .arg(m_limitMs);
        resetNow(tr("The controller answered no status poll within %1 s after the link opened "
                    "(GRBL answers none while it homes). The station reset it without having "
                    "seen the machine: %2")
                     .arg(m_limitMs / 1000)
                     .arg(lossWarning),
            false);
        return;
    }
    // Never a reset into a motion that reports show.
    if (isSeenMoving()) {
        // onLimit() can run a second time when a stop ends after the limit, but the operator is
        // told once. The timer is spent by then, so it is a later report of rest that brings the
        // reset.
        if (std::exchange(m_toldStillMoving, true))
            return;
        qWarning().noquote() << "[ctrl]"
                             << QStringLiteral("The machine still reports %1 %2 ms after the "
                                               "link opened: the controller is reset once a "
                                               "report shows it at rest")
                                    .arg(m_lastState)
                                    .arg(m_limitMs);
        Q_EMIT told(tr("When the link opened, the machine was moving (the controller reported "
                       "%1), and %2 s later it still reports %3. The station does not reset a "
                       "controller into a motion, which would lose the position: the link stays "
                       "open, and the controller is reset once a report shows the machine at "
                       "rest. If it does not stop, stop it at the machine.")
                        .arg(m_found)
                        .arg(m_limitMs / 1000)
                        .arg(m_lastState));
        return;
    }
    // What is left is a homing cycle, or a state that is neither motion nor confirmed rest. In the
    // second case m_found may be empty, and the text falls back on the last state.
    qWarning().noquote() << "[ctrl]"
                         << QStringLiteral("The controller still reported %1 %2 ms after the link "
                                           "opened: it is reset without a report of rest")
                                .arg(m_lastState)
                                .arg(m_limitMs);
    resetNow(tr("When the link opened, the controller reported %1, and still did %2 s later. The "
                "station reset it without having seen the machine at rest: %3")
                 .arg(m_found.isEmpty() ? m_lastState : m_found)
                 .arg(m_limitMs / 1000)
                 .arg(lossWarning),
        false);
}

void LinkOpening::resetNow(const QString &account, bool atRest)
{
    if (account.isEmpty())
        qDebug().noquote() << "[ctrl]"
                           << "The link opened on a machine at rest (" + m_lastState
                + "): the controller is reset";
    // The look ends before the callback runs, so reports that come during the reset are ignored,
    // the stop's condition turns false, and accountOfReset() does not give the same account again.
    end();
    m_reset(account, atRest);
}

void LinkOpening::end()
{
    m_ended = true;
    m_limit.stop();
}

QString LinkOpening::accountOfReset() const
{
    // The stop's own soft reset, once reports showed the machine at rest.
    const CncStatus *status = statusOf(m_controller);
    // Has to be asked before end() and while the status still holds the report of rest; otherwise
    // the result is empty.
    if (m_ended || !(m_stopping || m_stopped) || !status || !status->isRest())
        return QString();
    return stoppedAccount();
}

} // namespace controller
