/*
 * Times how long a started program sits in Idle without a command completing. Status changes go
 * through checkState, which starts a single-shot timer when the machine is Idle and stops it when
 * the machine moves or a macro called from the program runs. While the timer runs, sent commands
 * can lengthen the interval and completed ones are counted. When it fires, onIdleTick lets the
 * watch lapse, begins another interval or reports a hang. Status changes are followed only from
 * the executor's started signal on.
 */
#include "executorwatcher.h"

#include "controller/cncdataprovider.h"
#include "controller/command/command.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/executors/bindableexecutor.h"
#include "controller/status/cncstatus.h"
#include "macroexecutor.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

constexpr int defaultBaseIntervalMs = 3000;
// A timer counts in an int of milliseconds; a longer wait is cut to it.
constexpr int longestIntervalMs = std::numeric_limits<int>::max();

int boundedMs(double ms)
{
    // Written as a negation so that NaN, for which ms > 0 is false, gives 0 as well.
    if (!(ms > 0))
        return 0;
    // The limit is tested before the cast, because converting a double beyond the int range is
    // undefined behaviour.
    return ms >= double(longestIntervalMs) ? longestIntervalMs : int(ms);
}

// Takes sums made in 64 bits, so that several long waits added together are cut to the limit
// instead of overflowing an int.
int boundedMs(qint64 ms) { return int(std::clamp<qint64>(ms, 0, longestIntervalMs)); }

const char *boolText(bool value) { return value ? "true" : "false"; }

} // namespace

// The executor owns this object as its child, so it is kept only as a weak pointer: a shared one
// here would keep the executor alive through its own child.
ExecutorWatcher::ExecutorWatcher(
    controller::CncDataProxyProvider *provider, const ProgramExecutor::SPtr &executor)
    : QObject(executor.data())
    , m_provider(provider)
    , m_executor(executor)
    , m_timer(new QTimer(this))
    , m_baseIntervalMs(defaultBaseIntervalMs)
{
    qDebug().noquote() << "[prog_watch]"
                       << "ProgramWatcher::ProgramWatcher" << this;
    // Each interval is started explicitly, so after a reported hang no further tick comes until
    // checkState starts the timer again.
    m_timer->setSingleShot(true);
    // A coarse timer may run 5 % long: seconds on a long dwell.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &ExecutorWatcher::onIdleTick);
    if (!executor)
        return;
    connect(executor.data(), &ProgramExecutor::commandSent, this, &ExecutorWatcher::onCommandSent);
    connect(executor.data(), &ProgramExecutor::commandDone, this, [this] {
        if (m_timer->isActive())
            ++m_doneCount;
    });
    connect(executor->signals(), &ExecutableSignals::started, this, &ExecutorWatcher::onStarted);
    if (auto *bindable = qobject_cast<BindableExecutor *>(executor.data())) {
        connect(
            bindable, &BindableExecutor::cmdReplaced, this, &ExecutorWatcher::onCommandReplaced);
    }
}

ExecutorWatcher::~ExecutorWatcher()
{
    qDebug().noquote() << "[prog_watch]"
                       << "ProgramWatcher::~ProgramWatcher" << this;
}

bool ExecutorWatcher::isWatching() const { return m_timer->isActive(); }

void ExecutorWatcher::setBaseInterval(int ms) { m_baseIntervalMs = ms; }

int ExecutorWatcher::expectedExtraTimeMs(const QString &text) const
{
    // The lookahead keeps longer numbers out: M3 and M03 match, M30 does not.
    static const QRegularExpression spindleStart(QStringLiteral("^.*(M0*3|M0*4)(?!\\d)"));
    static const QRegularExpression dwell(
        QStringLiteral("^(G0*4)(\\s*)(P|X)(\\d+((\\.|\\,)?)\\d*)"));
    // Both patterns need a letter that most streamed lines lack; looked for
    // first, as this runs for every sent line.
    if (text.contains(QLatin1Char('M')) && spindleStart.match(text).hasMatch()) {
        const controller::config::Config *config
            = m_provider ? m_provider->config.object() : nullptr;
        if (!config)
            return 0;
        // Boards without a spindle delay setting wait for nothing.
        try {
            // The setting is in seconds: 2.5 gives 2500 ms.
            return boundedMs(
                config->value<double>(controller::config::ConfigKeys::SPINDLE_DELAY) * 1000);
        } catch (const std::runtime_error &) {
            return 0;
        }
    }
    if (!text.startsWith(QLatin1Char('G')))
        return 0;
    // "G4" or "G04": most sent lines are other G words, and fail here
    // rather than in the pattern.
    int word = 1;
    // For "G04 P2" this steps over the 0 and stops at the 4. "G40" gets past the check below too,
    // but the pattern then rejects it, as it wants P or X after the 4.
    while (word < text.size() && text.at(word) == QLatin1Char('0'))
        ++word;
    if (word >= text.size() || text.at(word) != QLatin1Char('4'))
        return 0;
    const QRegularExpressionMatch match = dwell.match(text);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const double seconds
        = match.captured(4).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? boundedMs(seconds * 1000) : 0;
}

void ExecutorWatcher::onStarted()
{
    // A second start would otherwise leave two connections, or one to an earlier status object.
    QObject::disconnect(m_statusConnection);
    if (controller::CncStatus *status = m_provider ? m_provider->status.object() : nullptr) {
        m_statusConnection = connect(
            status, &controller::CncStatus::statusChanged, this, &ExecutorWatcher::checkState);
    }
    // A machine that is already Idle at the start may send no status change, so the state is also
    // looked at once here.
    checkState();
}

void ExecutorWatcher::checkState()
{
    const controller::CncStatus *status = m_provider ? m_provider->status.object() : nullptr;
    // Without a status object nothing shows the machine at rest, so it counts as not Idle and is
    // not timed.
    const bool notIdle = !status || !status->isIdle();
    if (notIdle || m_macroRunning) {
        if (m_timer->isActive()) {
            m_timer->stop();
            qDebug().noquote() << "[prog_watch]"
                               << "stop watch" << boolText(notIdle) << boolText(m_macroRunning);
        }
        return;
    }
    // A running timer is left alone: restarting it at each status change within Idle could put off
    // the tick again and again.
    if (m_executor && !m_timer->isActive()) {
        qDebug().noquote() << "[prog_watch]"
                           << "start watch" << boolText(notIdle) << boolText(m_macroRunning);
        startNextInterval();
    }
}

void ExecutorWatcher::startNextInterval()
{
    // Sums over the executor's current commands: with "G4 P2" and "G4 P1.5" among them and the
    // 3000 ms base, the interval is 6500 ms.
    qint64 extra = 0;
    if (const ProgramExecutor::SPtr executor = m_executor.toStrongRef()) {
        for (const controller::command::Command *command : executor->commands())
            extra += expectedExtraTimeMs(command->text());
    }
    const controller::CncStatus *status = m_provider ? m_provider->status.object() : nullptr;
    m_reportsAtStart = status ? status->reportCount() : 0;
    const int interval = boundedMs(extra + m_baseIntervalMs);
    m_timer->start(interval);
    qDebug().noquote() << "[prog_watch]"
                       << "startNextTick" << interval << extra;
}

void ExecutorWatcher::onCommandSent(const controller::command::TCommand &command)
{
    // With no interval running there is nothing to lengthen; the next one adds up the executor's
    // commands when it begins.
    if (!m_timer->isActive() || !command)
        return;
    const int extra = expectedExtraTimeMs(command->text());
    if (extra <= 0)
        return;
    // Adds to what is left, not to the full interval: with 1200 ms to go, "G4 P2" makes it 3200
    // ms. The counts of reports and completed commands stay, so it is still the same interval.
    const int interval = boundedMs(qint64(extra) + std::max(m_timer->remainingTime(), 0));
    qDebug().noquote() << "[prog_watch]"
                       << "watch timer interval corrected with +" << extra << interval;
    m_timer->start(interval);
}

void ExecutorWatcher::onIdleTick()
{
    const ProgramExecutor::SPtr executor = m_executor.toStrongRef();
    // The timer is not restarted here, so the watch lapses until the next checkState.
    if (!executor || !executor->canContinue())
        return;
    qDebug().noquote() << "[prog_watch]"
                       << "onIdleTick " << m_doneCount;
    // Cleared before the branches, so that a completion vouches for one interval only.
    const int done = std::exchange(m_doneCount, 0);
    // A run held at a refused line waits for the operator, not hung.
    if (done > 0 || executor->isFeedingHeld()) {
        startNextInterval();
        return;
    }
    // An Idle that no report of this interval confirmed may be what a
    // silent controller said long ago, while it still runs the program.
    const controller::CncStatus *status = m_provider ? m_provider->status.object() : nullptr;
    // A missing status is treated like a silent one: the watch goes on, but no hang is reported.
    if (!status || status->reportCount() == m_reportsAtStart) {
        qDebug().noquote() << "[prog_watch]"
                           << "no report in the interval, not judged";
        startNextInterval();
        return;
    }
    qDebug().noquote() << "[prog_watch]"
                       << "Program hang detected" << this << executor.data();
    Q_EMIT hangDetected();
}

void ExecutorWatcher::onCommandReplaced(const ProgramExecutor::SPtr &nested)
{
    auto *macro = qobject_cast<MacroExecutor *>(nested.data());
    if (!macro)
        return;
    // The flag must be set before checkState, which stops the timer because of it even while the
    // machine is Idle.
    m_macroRunning = true;
    checkState();
    // When the macro is done, checkState begins a full new interval if the machine is Idle; what
    // was left of the old one is dropped.
    connect(macro->signals(), &ExecutableSignals::done, this, [this] {
        m_macroRunning = false;
        checkState();
    });
}
