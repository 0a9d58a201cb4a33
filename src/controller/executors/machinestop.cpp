#include "machinestop.h"

#include "controller/actinglines.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/connection/connection.h"
#include "controller/connection/connectionimpl.h"
#include "controller/controller.h"
#include "controller/sendqueue.h"
#include "controller/status/cncstatus.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <deque>
#include <exception>

namespace controller {

namespace {

constexpr char feedHoldByte = '!';
constexpr char boardStopByte = '\x19';
constexpr char softResetByte = '\x18';
constexpr int defaultStopDelayMs = 1000;
// GRBL's own acceleration, mm/s^2, for axes whose settings were not read.
constexpr double defaultAcceleration = 10;

const SendQueue *queueOf(const Controller *controller)
{
    return dynamic_cast<const SendQueue *>(controller->sendQueue.object());
}

// The last report, however old, shows the machine settled, and no line that
// may move it went out since.
bool isLastSeenStill(const Controller *controller)
{
    const CncStatus *status = controller->status.object();
    const SendQueue *queue = queueOf(controller);
    return (status->isHold0() || status->isIdleOrAlarm())
        && !(queue && queue->hasActedSinceReport());
}

} // namespace

int stopDelayMs(const config::Config *config)
{
    if (!config)
        return defaultStopDelayMs;
    try {
        return int(config->stopDelayMs());
    } catch (const std::exception &e) {
        qWarning() << "[ctrl]"
                   << "No stop delay in the configuration:" << e.what();
        return defaultStopDelayMs;
    }
}

bool isMachineBusy(const Controller *controller)
{
    const CncStatus *status = controller ? controller->status.object() : nullptr;
    if (!status)
        return false;
    // An old report is no state: the machine may move.
    if (status->isSilent())
        return true;
    if (status->isRun() || status->isJog() || status->isHome() || status->isHold()
        || status->isToolWorking() || status->isFlood() || status->isMist())
        return true;
    const SendQueue *queue = queueOf(controller);
    return queue && queue->hasActedSinceReport();
}

bool hasBoardStopByte(const Controller *controller)
{
    const CncInfo *info = controller ? controller->info.object() : nullptr;
    return info && info->isValid();
}

bool isAtRestAndOff(const Controller *controller)
{
    const CncStatus *status = controller ? controller->status.object() : nullptr;
    return status && (status->isHold0() || status->isIdleOrAlarm()) && !status->isToolWorking()
        && !status->isFlood() && !status->isMist() && !(status->spindleSpeed() > 0);
}

int brakingMs(const config::Config *config, double rate)
{
    double acceleration = 0;
    for (const int key : { config::ConfigKeys::AXIS_ACCELERATION_X,
             config::ConfigKeys::AXIS_ACCELERATION_Y, config::ConfigKeys::AXIS_ACCELERATION_Z }) {
        if (!config || !config->contains(key))
            continue;
        bool read = false;
        const double value = config->text(key).toDouble(&read);
        if (read && value > 0 && (acceleration <= 0 || value < acceleration))
            acceleration = value;
    }
    if (!(acceleration > 0))
        acceleration = defaultAcceleration;
    const double ms = rate > 0 ? 1000.0 * rate / 60.0 / acceleration : 0.0;
    return std::isfinite(ms) ? int(qMin(ms, double(maxBrakingMs))) : maxBrakingMs;
}

int longestStopMs(const config::Config *config)
{
    return qMax(stopDelayMs(config), maxBrakingMs) + 3 * stopSettleMarginMs + stopRestWaitMs;
}

namespace {

// One report as the stop keeps it: when it came, where the machine was and
// at what rate it went, and whether it was under way.
struct Sample
{
    qint64 atMs;
    Vector6D position;
    double rate;
    bool moving;
};

// One stop, from its first byte until the machine is seen at rest and the
// check that the hold took is done. Lives as a child of the controller.
class StopProcedure : public QObject
{
public:
    StopProcedure(Controller *controller, QObject *owner, std::function<bool()> wanted,
        std::function<void()> stopped)
        : QObject(owner)
        , m_controller(controller)
        , m_wanted(std::move(wanted))
        , m_stopped(std::move(stopped))
        // Read now: a soft reset clears what the controller said of itself.
        , m_board(hasBoardStopByte(controller))
        , m_delayMs(stopDelayMs(settingsRead()))
    {
        m_clock.start();
        m_restLimit.setSingleShot(true);
        connect(&m_restLimit, &QTimer::timeout, this, [this] { onRestLimit(); });
        connect(controller->status.object(), &CncStatus::reported, this, &StopProcedure::onReport);
        connect(controller->status.object(), &CncStatus::silenceChanged, this,
            &StopProcedure::onSilence);
        // The link's end stops the machine and ends this stop with it: its
        // checks must not reach the next link's machine. New settings replace
        // the transport without a closed signal; its end is the link's end
        // all the same. Queued: the replacement is still under way.
        connection::Connection *link = controller->connection.object();
        m_transport = link->implementation();
        connect(link, &connection::Connection::closed, this, [this] { onLinkEnded(); });
        connect(
            m_transport, &QObject::destroyed, this, [this] { onLinkEnded(); },
            Qt::QueuedConnection);
    }

    void start(const std::function<void()> &cancelJog)
    {
        const CncStatus *status = m_controller->status.object();
        m_startRate = status->feedRate();
        m_samples.push_back({ 0, status->machinePos(), status->feedRate(), isUnderWay(*status) });
        m_silentAtStart = status->isSilent();
        // Known to stand: nothing to brake, the stop byte follows at once.
        const bool still = !m_silentAtStart && isLastSeenStill(m_controller);
        if (cancelJog)
            cancelJog();
        else if (!status->isHold0())
            m_controller->connection.object()->writeByte(feedHoldByte);
        if ((status->isHold0() && !cancelJog) || still) {
            QTimer::singleShot(0, this, [this] { sendStopByte(); });
            m_checked = true;
        } else {
            if (m_board)
                QTimer::singleShot(m_delayMs, this, [this] { sendStopByte(); });
            else
                m_awaitingSettle = true;
            // Until the axes could have stopped from this rate, any motion is
            // the machine braking.
            const int braking = brakingMs(settingsRead(), status->feedRate());
            QTimer::singleShot(
                qMax(m_delayMs, braking) + stopSettleMarginMs, this, [this] { checkTaken(); });
        }
        // Unknown from the start: told once the stop byte that a settled
        // machine gets at once is out.
        if (m_silentAtStart)
            QTimer::singleShot(0, this, [this] { onSilence(); });
    }

private:
    // Only an identified board has its settings read: the others are judged
    // with GRBL's own.
    const config::Config *settingsRead() const
    {
        return m_board && m_controller ? m_controller->config.object() : nullptr;
    }

    // The link this stop began on, while it is open.
    connection::Connection *openLink() const
    {
        connection::Connection *link = m_controller ? m_controller->connection.object() : nullptr;
        return link && m_transport && link->implementation() == m_transport && link->isOpen()
            ? link
            : nullptr;
    }

    void onLinkEnded()
    {
        m_checked = true;
        if (m_finished)
            deleteLater();
        else
            finish(true);
    }

    char stopByte() const { return m_board ? boardStopByte : softResetByte; }

    // Hold:1 brakes; a Run, Jog or Home is under way while it reports a
    // rate or its position still changes.
    bool isUnderWay(const CncStatus &status) const
    {
        if (status.isHold1())
            return true;
        if (!status.isRun() && !status.isJog() && !status.isHome())
            return false;
        return status.feedRate() > 0
            || (!m_samples.empty() && m_samples.back().position != status.machinePos());
    }

    static bool isSettled(const CncStatus &status)
    {
        return status.isHold0() || status.isIdleOrAlarm();
    }

    bool isAnswered() const
    {
        const auto *queue = dynamic_cast<const SendQueue *>(m_controller->sendQueue.object());
        return !queue || (queue->sentCount() == 0 && queue->droppedUnansweredBytes() == 0);
    }

    void onReport()
    {
        const CncStatus *status = m_controller ? m_controller->status.object() : nullptr;
        // Reports of the next link are not of this stop's machine.
        if (!status || !m_transport)
            return;
        const qint64 now = m_clock.elapsed();
        m_samples.push_back({ now, status->machinePos(), status->feedRate(), isUnderWay(*status) });
        // Two spans are all the braking look compares.
        while (m_samples.size() > 2 && m_samples.front().atMs < now - 3 * stopSettleMarginMs)
            m_samples.pop_front();
        if (m_awaitingSettle) {
            if (isSettled(*status))
                sendStopByte();
            return;
        }
        if (!m_stopByteSent || m_finished)
            return;
        if (isAtRestAndOff(m_controller) && isAnswered()) {
            finish(true);
            return;
        }
        // A tool the stop byte left on, once the machine has settled.
        if (isSettled(*status) && !isAtRestAndOff(m_controller)
            && now - m_toolLookFromMs >= stopSettleMarginMs)
            stopTool();
    }

    void sendStopByte()
    {
        m_awaitingSettle = false;
        if (m_stopByteSent)
            return;
        m_stopByteSent = true;
        if (!m_wanted()) {
            m_finished = true;
            endWhenDone();
            return;
        }
        connection::Connection *link = openLink();
        if (!link) {
            finish(true);
            return;
        }
        link->writeByte(stopByte());
        m_toolLookFromMs = m_clock.elapsed();
        m_restLimit.start(stopRestWaitMs);
        // The machine's state is unknown: no report to wait for.
        if (m_unknown)
            finish(false);
    }

    // The controller's reports fell silent, before the stop or during it:
    // the machine may move. It gets the real-time stops: those it got again
    // when the stop began on a known state, the stop byte at once where it
    // was last seen settled with nothing sent since that may move it (a plain
    // controller keeps its position when reset at rest), else the board's
    // stop byte after its delay and no reset. The stop then ends without
    // waiting for reports that may never come, and the operator is told.
    void onSilence()
    {
        const CncStatus *status = m_controller ? m_controller->status.object() : nullptr;
        connection::Connection *link = openLink();
        if (m_finished || m_unknown || !status || !status->isSilent() || !link || !m_wanted())
            return;
        m_unknown = true;
        m_checked = true;
        m_awaitingSettle = false;
        const bool still = isLastSeenStill(m_controller);
        QByteArray sent;
        if (!still && !m_silentAtStart) {
            sent += feedHoldByte;
            if (m_board && m_stopByteSent)
                sent += boardStopByte;
        }
        for (const char byte : qAsConst(sent))
            link->writeByte(byte);
        qWarning().noquote() << "[ctrl]"
                             << "The controller sends no status report: the machine's state is "
                                "unknown after the stop"
                             << (sent.isEmpty() ? QString()
                                                : QStringLiteral("; sent again ")
                                            + QString::fromLatin1(sent.toHex(' ')));
        Q_EMIT m_controller->stopStateUnknown();
        if (still && !m_stopByteSent)
            sendStopByte();
        else if (m_stopByteSent || !m_board)
            finish(false);
    }

    // The stop byte again, then the soft reset: at Hold:0 or Idle it switches
    // the spindle and the coolant off and keeps the position.
    void stopTool()
    {
        connection::Connection *link = openLink();
        if (!link || !m_wanted() || m_toolStops >= 2)
            return;
        const char byte = m_toolStops == 0 ? stopByte() : softResetByte;
        ++m_toolStops;
        m_toolLookFromMs = m_clock.elapsed();
        m_restLimit.start(stopRestWaitMs);
        // Plain GRBL's stop byte is the reset already.
        if (m_toolStops == 2 && !m_board)
            return;
        link->writeByte(byte);
        qWarning().noquote() << "[ctrl]"
                             << "The spindle or the coolant was still on after the stop; sent"
                             << QString::fromLatin1(QByteArray(1, byte).toHex());
        if (m_toolStops == 1)
            Q_EMIT m_controller->toolOnAfterStop(QByteArray(1, byte));
    }

    // The mean rate of the reports in the span before `endMs`; negative when
    // none came in it. A machine that reports no rate has its rate taken
    // from the distance its position ran.
    double rateBefore(qint64 endMs) const
    {
        const qint64 from = endMs - stopSettleMarginMs;
        double sum = 0;
        int count = 0;
        const Sample *first = nullptr;
        const Sample *last = nullptr;
        for (const Sample &sample : m_samples) {
            if (sample.atMs <= from || sample.atMs > endMs)
                continue;
            sum += sample.rate;
            ++count;
            if (!first)
                first = &sample;
            last = &sample;
        }
        if (count == 0)
            return -1;
        if (sum > 0)
            return sum / count;
        if (first == last || last->atMs == first->atMs)
            return 0;
        double squares = 0;
        for (int i = 0; i < Vector6D::size; ++i)
            squares += double(last->position[i] - first->position[i])
                * double(last->position[i] - first->position[i]);
        return std::sqrt(squares) * 60000.0 / double(last->atMs - first->atMs);
    }

    // Whether the rate over the last span is below the rate of the span
    // before it, or of the stop's start when no report came in that span.
    bool isRateFalling() const
    {
        const qint64 now = m_clock.elapsed();
        const double latest = rateBefore(now);
        double earlier = rateBefore(now - stopSettleMarginMs);
        if (earlier < 0)
            earlier = m_startRate;
        return latest >= 0 && latest < earlier;
    }

    // Once the machine could have stopped: a machine still under way brakes
    // on while its rate falls, did not take the stop when it keeps it, and
    // is past knowing when its controller fell silent.
    void checkTaken()
    {
        const CncStatus *status = m_controller ? m_controller->status.object() : nullptr;
        connection::Connection *link = openLink();
        const bool moving = status && !m_samples.empty() && m_samples.back().moving;
        const qint64 now = m_clock.elapsed();
        // A silent controller's stop is the silence's to end.
        if (m_unknown || !link || !m_wanted() || !moving || status->isSilent()) {
            m_checked = true;
            // A plain controller whose reports never said it settled.
            if (!m_stopByteSent && !m_finished && link && !m_unknown && !status->isSilent())
                sendStopByte();
            endWhenDone();
            return;
        }
        // Reports late on a busy link: nothing to judge by yet.
        if (status->silentMs() > stopSettleMarginMs && now < maxBrakingMs) {
            QTimer::singleShot(stopSettleMarginMs, this, [this] { checkTaken(); });
            return;
        }
        const bool braking = isRateFalling();
        if (braking && now < maxBrakingMs) {
            QTimer::singleShot(stopSettleMarginMs, this, [this] { checkTaken(); });
            return;
        }
        m_checked = true;
        QByteArray sent(1, feedHoldByte);
        if (m_board)
            sent += boardStopByte;
        if (braking) {
            // A reset into a machine that may still brake would cut the
            // motion; the real-time stops are all it gets.
            for (const char byte : qAsConst(sent))
                link->writeByte(byte);
            qWarning().noquote() << "[ctrl]"
                                 << "The machine still braked at the longest braking after the "
                                    "stop; its state is unknown; sent"
                                 << QString::fromLatin1(sent.toHex(' '));
            Q_EMIT m_controller->stopStateUnknown();
            m_unknown = true;
            finish(false);
            return;
        }
        sent += softResetByte;
        for (const char byte : qAsConst(sent))
            link->writeByte(byte);
        qWarning().noquote() << "[ctrl]"
                             << "The controller did not stop: it still reported motion at"
                             << status->feedRate() << "after the stop; sent"
                             << QString::fromLatin1(sent.toHex(' '));
        if (!m_stopByteSent) {
            m_stopByteSent = true;
            m_awaitingSettle = false;
            m_restLimit.start(stopRestWaitMs);
        }
        Q_EMIT m_controller->stopNotTaken(sent);
        endWhenDone();
    }

    // The wait for the machine at rest ran out: one still under way waits
    // for the braking look, which ends within the longest braking.
    void onRestLimit()
    {
        const bool moving = !m_samples.empty() && m_samples.back().moving;
        if (moving && !m_checked) {
            m_restLimit.start(stopSettleMarginMs);
            return;
        }
        finish(false);
    }

    void finish(bool atRest)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_restLimit.stop();
        if (!atRest && !m_unknown) {
            const CncStatus *status = m_controller ? m_controller->status.object() : nullptr;
            const bool resting = status && isSettled(*status) && isAtRestAndOff(m_controller);
            qWarning() << "[ctrl]"
                       << (resting ? "The stop ended with lines the controller still holds"
                                   : "The stop ended with the machine still moving or its "
                                     "tool on");
            // A machine held with its buffer kept is at rest; its own box
            // tells about the lines.
            if (m_controller && !resting)
                Q_EMIT m_controller->stillMovingAfterStop();
        }
        // May end the application, and with it this object.
        const QPointer<StopProcedure> alive(this);
        if (m_wanted())
            m_stopped();
        if (alive)
            endWhenDone();
    }

    void endWhenDone()
    {
        if (m_finished && m_checked)
            deleteLater();
    }

    QPointer<Controller> m_controller;
    // The transport of the link the stop began on.
    QPointer<QObject> m_transport;
    std::function<bool()> m_wanted;
    std::function<void()> m_stopped;
    const bool m_board;
    const int m_delayMs;
    QElapsedTimer m_clock;
    QTimer m_restLimit;
    // The controller's reports were silent when the stop began.
    bool m_silentAtStart = false;
    // A plain controller's soft reset waits for a report of the settled hold.
    bool m_awaitingSettle = false;
    bool m_stopByteSent = false;
    bool m_finished = false;
    // The check that the hold took is done, or not needed.
    bool m_checked = false;
    // The stop ends, or ended, without knowing the machine's state.
    bool m_unknown = false;
    // The reports of the last few spans, the stop's start first.
    std::deque<Sample> m_samples;
    double m_startRate = 0;
    // A tool still on is looked at from here; the stops it got.
    qint64 m_toolLookFromMs = 0;
    int m_toolStops = 0;
};

} // namespace

void stopMachine(Controller *controller, QObject *asker, std::function<bool()> wanted,
    std::function<void()> stopped, const std::function<void()> &cancelJog)
{
    connection::Connection *link = controller ? controller->connection.object() : nullptr;
    const CncStatus *status = controller ? controller->status.object() : nullptr;
    // A closed link has stopped the machine already.
    if (!link || !status || !link->isOpen() || !asker) {
        stopped();
        return;
    }
    // The controller keeps the stop: a script, a macro or a dialog that
    // asked for it may end before the machine rests. Once the asker is gone
    // the stop is still wanted, and nobody is told its end.
    const QPointer<QObject> alive(asker);
    auto *procedure = new StopProcedure(
        controller, controller, [alive, wanted = std::move(wanted)] { return !alive || wanted(); },
        [alive, stopped = std::move(stopped)] {
            if (alive)
                stopped();
        });
    procedure->start(cancelJog);
}

} // namespace controller
