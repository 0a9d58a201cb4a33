#include "machinestop.h"

#include "controller/actinglines.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/connection/connection.h"
#include "controller/connection/connectionimpl.h"
#include "controller/controller.h"
#include "controller/machineaccount.h"
#include "controller/realtimebytes.h"
#include "controller/sendqueue.h"
#include "controller/status/cncstatus.h"
#include "controller/status/restsince.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <iterator>
#include <vector>

namespace controller {

namespace {

constexpr int defaultStopDelayMs = 1000;
// GRBL's own acceleration, mm/s^2, for axes whose settings were not read.
constexpr double defaultAcceleration = 10;

SendQueue *queueOf(const Controller *controller)
{
    return dynamic_cast<SendQueue *>(controller->sendQueue.object());
}

// A setting read as a positive number, else the fallback.
double positiveSetting(const config::Config *config, int key, double fallback)
{
    if (!config || !config->contains(key))
        return fallback;
    bool read = false;
    const double value = config->text(key).toDouble(&read);
    return read && value > 0 ? value : fallback;
}

int boundedBrakingMs(double rate, double acceleration)
{
    const double ms = rate > 0 ? 1000.0 * rate / 60.0 / acceleration : 0.0;
    return std::isfinite(ms) ? int(qMin(ms, double(maxBrakingMs))) : maxBrakingMs;
}

constexpr int accelerationKeys[] = { config::ConfigKeys::AXIS_ACCELERATION_X,
    config::ConfigKeys::AXIS_ACCELERATION_Y, config::ConfigKeys::AXIS_ACCELERATION_Z };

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

bool hasBoardStopByte(const Controller *controller)
{
    const CncInfo *info = controller ? controller->info.object() : nullptr;
    return info && info->isValid();
}

bool isStopUnderWay(const Controller *controller)
{
    const SendQueue *queue = controller ? queueOf(controller) : nullptr;
    return queue && queue->stopUnderWay();
}

int brakingMs(const config::Config *config, double rate)
{
    double acceleration = 0;
    for (const int key : accelerationKeys) {
        const double value = positiveSetting(config, key, 0);
        if (value > 0 && (acceleration <= 0 || value < acceleration))
            acceleration = value;
    }
    return boundedBrakingMs(rate, acceleration > 0 ? acceleration : defaultAcceleration);
}

int longestStopMs(const config::Config *config)
{
    return qMax(stopDelayMs(config), maxBrakingMs) + maxBrakingMs + 4 * stopSettleMarginMs
        + stopRestWaitMs;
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

// Who asked for the stop, whether it still wants it and what to call at its
// end.
struct Asker
{
    QPointer<QObject> object;
    std::function<bool()> wanted;
    std::function<void()> stopped;
};

// One stop, from its first byte until the machine is seen at rest, its
// state is given up as unknown, or its link or the controller's session
// ends; then it is gone and sends nothing more. Lives as a child of the
// controller, the one stop of its link.
class StopProcedure : public QObject
{
public:
    StopProcedure(Controller *controller, SendQueue *queue)
        : QObject(controller)
        , m_controller(controller)
        , m_queue(queue)
        // Read now: a soft reset clears what the controller said of itself.
        , m_board(hasBoardStopByte(controller))
        , m_delayMs(stopDelayMs(settingsRead()))
    {
        m_clock.start();
        m_queue->setStopUnderWay(this);
        m_restLimit.setSingleShot(true);
        connect(&m_restLimit, &QTimer::timeout, this, [this] { onRestLimit(); });
        connect(controller->status.object(), &CncStatus::reported, this, &StopProcedure::onReport);
        connect(controller->status.object(), &CncStatus::silenceChanged, this,
            &StopProcedure::onSilence);
        // The link's end stops the machine and ends this stop with it: its
        // checks must not reach the next link's machine. New settings replace
        // the transport without a closed signal; its end is the link's end
        // all the same. Queued: the replacement is still under way. A reset
        // has stopped the machine too, and a new session begins.
        connection::Connection *link = controller->connection.object();
        m_transport = link->implementation();
        connect(link, &connection::Connection::closed, this, [this] { finish(true); });
        connect(
            m_transport, &QObject::destroyed, this, [this] { finish(true); }, Qt::QueuedConnection);
        connect(controller, &Controller::reseting, this, [this] {
            // A controller that starts afresh has stopped.
            m_restSeen = true;
            finish(true);
        });
    }

    ~StopProcedure() override
    {
        if (m_queue && m_queue->stopUnderWay() == this)
            m_queue->setStopUnderWay(nullptr);
    }

    void join(QObject *asker, std::function<bool()> wanted, std::function<void()> stopped)
    {
        m_askers.push_back({ asker, std::move(wanted), std::move(stopped) });
    }

    void start(const std::function<void()> &cancelJog)
    {
        const CncStatus *status = m_controller->status.object();
        if (m_queue->isHoming()) {
            cutHoming();
            return;
        }
        m_startRate = status->feedRate();
        m_samples.push_back({ 0, status->machinePos(), status->feedRate(), isUnderWay(*status) });
        m_silentAtStart = status->isSilent();
        // Nothing to brake: the stop byte follows at once.
        const bool known = MachineAccount(m_controller).isKnownAtRest();
        if (cancelJog)
            cancelJog();
        else if (!known || !status->isHeld())
            write(realtime::feedHold);
        if (known) {
            QTimer::singleShot(0, this, [this] { sendStopByte(); });
            m_checked = true;
        } else {
            if (m_board)
                QTimer::singleShot(m_delayMs, this, [this] { onStopDelay(); });
            else
                m_awaitingRest = true;
            // Until the axes could have stopped from this rate, any motion is
            // the machine braking.
            const int braking = brakingMs(settingsRead(), status->feedRate());
            QTimer::singleShot(
                qMax(m_delayMs, braking) + stopSettleMarginMs, this, [this] { checkTaken(); });
        }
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

    // Whether any asker still wants the stop; one that is gone does.
    bool isWanted() const
    {
        return std::any_of(m_askers.cbegin(), m_askers.cend(),
            [](const Asker &asker) { return !asker.object || asker.wanted(); });
    }

    char stopByte() const { return m_board ? realtime::boardStop : realtime::softReset; }

    // Writes the byte on this stop's link and keeps it for the telling.
    void write(char byte)
    {
        if (connection::Connection *link = openLink()) {
            link->writeByte(byte);
            m_sent += byte;
        }
    }

    static QString hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ')); }

    // Hold:1 and the door's hold before it stands brake; a Run, Jog or Home
    // is under way while it reports a rate or its position still changes.
    bool isUnderWay(const CncStatus &status) const
    {
        if (status.isHold1() || status.isDoorMoving())
            return true;
        if (!status.isRun() && !status.isJog() && !status.isHome())
            return false;
        return status.feedRate() > 0
            || (!m_samples.empty() && m_samples.back().position != status.machinePos());
    }

    // The last report is fresh and shows the machine under way.
    bool isSeenMoving() const
    {
        const CncStatus *status = m_controller ? m_controller->status.object() : nullptr;
        return status && !status->isSilent() && !m_samples.empty() && m_samples.back().moving;
    }

    bool isAnswered() const
    {
        return m_queue->sentCount() == 0 && m_queue->droppedUnansweredBytes() == 0;
    }

    // GRBL homes without a look at its real-time bytes but the reset, and
    // without a report; the cycle has set no position yet.
    void cutHoming()
    {
        write(realtime::softReset);
        qWarning().noquote() << "[ctrl]"
                             << "The stop came during the homing cycle: the soft reset cut it, "
                                "and the machine is not homed";
        Q_EMIT m_controller->homingCut();
        // On a later turn: the asker is still setting its stop up.
        QTimer::singleShot(0, this, [this] { finish(true); });
    }

    void onReport()
    {
        const CncStatus *status = m_controller ? m_controller->status.object() : nullptr;
        if (!status || m_finished)
            return;
        const qint64 now = m_clock.elapsed();
        m_samples.push_back({ now, status->machinePos(), status->feedRate(), isUnderWay(*status) });
        // Two spans are all the braking look compares.
        while (m_samples.size() > 2 && m_samples.front().atMs < now - 3 * stopSettleMarginMs)
            m_samples.pop_front();
        // Reports after the hold may have been made before it took.
        const RestSince::Shown shown = m_holdShown.take(*status);
        if (shown == RestSince::Shown::Rest)
            m_restSeen = true;
        if (m_awaitingRest) {
            if (shown == RestSince::Shown::Rest)
                sendStopByte();
            return;
        }
        if (!m_stopByteSent)
            return;
        // A machine the stop lost sight of is at rest only once reports a
        // poll apart show it.
        if (MachineAccount(m_controller).isAtRestAndOff() && isAnswered()
            && (!m_unknown || m_restSeen)) {
            finish(true);
            return;
        }
        // A tool the stop byte left on, once the machine has settled.
        if (status->isRest() && !MachineAccount(m_controller).isAtRestAndOff()
            && now - m_toolLookFromMs >= stopSettleMarginMs)
            stopTool();
    }

    // The board's stop byte goes at its delay from the hold, unless fresh
    // reports show the machine still braking: then once they show it at rest.
    void onStopDelay()
    {
        if (m_finished || m_stopByteSent)
            return;
        if (!isSeenMoving()) {
            sendStopByte();
            return;
        }
        m_awaitingRest = true;
        // A stop that lost sight of the machine has no check of its hold to
        // end it: the wait for rest does, when reports come back and show
        // the machine under way.
        if (m_unknown && !m_restLimit.isActive())
            m_restLimit.start(stopRestWaitMs);
    }

    void sendStopByte()
    {
        m_awaitingRest = false;
        if (m_stopByteSent || m_finished)
            return;
        m_stopByteSent = true;
        if (!isWanted() || !openLink()) {
            finish(true);
            return;
        }
        write(stopByte());
        m_toolLookFromMs = m_clock.elapsed();
        // Reports that come back show the machine at rest; none leave its
        // state unknown at the wait's end.
        m_restLimit.start(stopRestWaitMs);
    }

    // The controller's reports fell silent, before the stop or during it:
    // the machine may move, however it was last seen, and nothing tells how
    // long it brakes. It gets the feed hold again when the stop began on a
    // known state (and the board's stop byte, when that went already). The
    // board's stop byte keeps its delay from the hold; plain GRBL, whose
    // settings the station does not read, gets the safety door, which brakes
    // it on its own settings and then switches its tool off. No soft reset
    // goes before fresh reports show the machine at rest; without them the
    // stop ends, its state unknown, once the wait for them runs out.
    void onSilence()
    {
        const CncStatus *status = m_controller ? m_controller->status.object() : nullptr;
        if (m_finished || m_unknown || !status || !status->isSilent() || !openLink() || !isWanted())
            return;
        m_unknown = true;
        m_checked = true;
        m_restSeen = false;
        if (!m_silentAtStart) {
            write(realtime::feedHold);
            if (m_board && m_stopByteSent)
                write(realtime::boardStop);
        }
        if (!m_board && !m_stopByteSent) {
            write(realtime::safetyDoor);
            m_awaitingRest = true;
        }
        // The board's stop byte, held back while reports showed braking, has
        // nothing to wait for now.
        if (m_board && m_awaitingRest)
            sendStopByte();
        qWarning().noquote() << "[ctrl]"
                             << "The controller sends no status report: the machine's state is "
                                "unknown during the stop; sent so far"
                             << hex(m_sent);
        m_holdShown.restart();
        // The board's stop byte still to come starts its own wait.
        if (!m_restLimit.isActive() && (!m_board || m_stopByteSent))
            m_restLimit.start(stopRestWaitMs);
    }

    // The stop byte again, then the soft reset: at Hold:0 or Idle it switches
    // the spindle and the coolant off and keeps the position.
    void stopTool()
    {
        if (!openLink() || !isWanted() || m_toolStops >= 2)
            return;
        const char byte = m_toolStops == 0 ? stopByte() : realtime::softReset;
        ++m_toolStops;
        m_toolLookFromMs = m_clock.elapsed();
        m_restLimit.start(stopRestWaitMs);
        // Plain GRBL's stop byte is the reset already.
        if (m_toolStops == 2 && !m_board)
            return;
        write(byte);
        qWarning().noquote() << "[ctrl]"
                             << "The spindle or the coolant was still on after the stop; sent"
                             << hex(QByteArray(1, byte));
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
        if (m_finished)
            return;
        const CncStatus *status = m_controller ? m_controller->status.object() : nullptr;
        connection::Connection *link = openLink();
        const bool moving = status && !m_samples.empty() && m_samples.back().moving;
        const qint64 now = m_clock.elapsed();
        // A silent controller's stop is the silence's to end.
        if (m_unknown || !link || !isWanted() || !moving || status->isSilent()) {
            m_checked = true;
            // A machine no longer under way whose reports have not yet shown
            // it at rest (a jog or run at rate 0): its stop byte waits for
            // them, as long as the wait for rest lasts.
            if (!m_stopByteSent && link && !m_unknown && !status->isSilent()) {
                m_awaitingRest = true;
                if (!m_restLimit.isActive())
                    m_restLimit.start(stopRestWaitMs);
            }
            return;
        }
        // Reports late on a busy link: nothing to judge by yet.
        if (status->silentMs() > stopSettleMarginMs && now < maxBrakingMs) {
            QTimer::singleShot(stopSettleMarginMs, this, [this] { checkTaken(); });
            return;
        }
        // A hold that has taken brakes, whatever its rate says: only a
        // machine that runs on did not take the stop.
        const bool braking = isRateFalling() || status->isHold1() || status->isDoorMoving();
        if (braking && now < maxBrakingMs) {
            QTimer::singleShot(stopSettleMarginMs, this, [this] { checkTaken(); });
            return;
        }
        QByteArray again(1, realtime::feedHold);
        if (m_board)
            again += realtime::boardStop;
        if (braking) {
            m_checked = true;
            // A reset into a machine that may still brake would cut the
            // motion; the real-time stops are all it gets.
            for (const char byte : qAsConst(again))
                write(byte);
            qWarning().noquote() << "[ctrl]"
                                 << "The machine still braked at the longest braking after the "
                                    "stop; its state is unknown; sent"
                                 << hex(again);
            m_unknown = true;
            m_restSeen = false;
            finish(false);
            return;
        }
        if (m_sentAgain.isEmpty()) {
            // Once more, and a look at whether it brakes then: a reset right
            // behind a hold that takes would cut the braking.
            m_sentAgain = again;
            for (const char byte : qAsConst(again))
                write(byte);
            qWarning().noquote() << "[ctrl]"
                                 << "The controller did not stop: it still reported motion at"
                                 << status->feedRate() << "after the stop; sent again"
                                 << hex(again);
            if (m_board)
                noteStopByteSent();
            QTimer::singleShot(2 * stopSettleMarginMs, this, [this] { checkTaken(); });
            return;
        }
        m_checked = true;
        write(realtime::softReset);
        const QByteArray sent = m_sentAgain + realtime::softReset;
        qWarning().noquote() << "[ctrl]"
                             << "The controller did not stop: it still reported motion at"
                             << status->feedRate() << "after the stop sent again; sent"
                             << hex(QByteArray(1, realtime::softReset));
        noteStopByteSent();
        Q_EMIT m_controller->stopNotTaken(sent);
    }

    // The stop byte went with the bytes the stop sent again.
    void noteStopByteSent()
    {
        if (m_stopByteSent)
            return;
        m_stopByteSent = true;
        m_awaitingRest = false;
        m_toolLookFromMs = m_clock.elapsed();
        m_restLimit.start(stopRestWaitMs);
    }

    // The wait for the machine at rest ran out: one that fresh reports show
    // under way, or settled with the report a poll later that confirms it
    // still to come, is waited for up to the longest braking.
    void onRestLimit()
    {
        if ((isSeenMoving() || isSeenSettling()) && m_clock.elapsed() < maxBrakingMs) {
            m_restLimit.start(stopSettleMarginMs);
            return;
        }
        // The board's stop byte waited for a rest that never came: as a
        // machine that brakes past the longest braking, it gets the feed hold
        // and the stop byte, and nothing more.
        if (m_board && !m_stopByteSent && openLink() && isWanted()) {
            m_stopByteSent = true;
            write(realtime::feedHold);
            write(realtime::boardStop);
        }
        finish(false);
    }

    // The last report is fresh and shows the machine settled, and the report
    // a poll later that tells it rests has not come yet.
    bool isSeenSettling() const
    {
        const CncStatus *status = m_controller ? m_controller->status.object() : nullptr;
        return status && !status->isSilent() && status->isRest() && !m_restSeen;
    }

    // The stop's end: nothing of it goes after this, and the link takes
    // lines that may act again before the askers hear of it.
    void finish(bool atRest)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_restLimit.stop();
        if (m_queue && m_queue->stopUnderWay() == this)
            m_queue->setStopUnderWay(nullptr);
        if (m_unknown && !m_restSeen) {
            // What fresh reports showed last, where they came back.
            const CncStatus *status = m_controller ? m_controller->status.object() : nullptr;
            const QString seen = status && !status->isSilent() ? status->statusName() : QString();
            if (seen.isEmpty())
                qWarning().noquote()
                    << "[ctrl]"
                    << "The stop ended without the machine's state known; it sent" << hex(m_sent);
            else
                qWarning().noquote() << "[ctrl]"
                                     << "The stop ended without the machine seen at rest: the "
                                        "reports came back and showed it last as"
                                     << seen << "; it sent" << hex(m_sent);
            if (m_controller)
                Q_EMIT m_controller->stopStateUnknown(m_sent, seen);
        } else if (!atRest) {
            const bool resting = MachineAccount(m_controller).isAtRestAndOff();
            qWarning() << "[ctrl]"
                       << (resting ? "The stop ended with lines the controller still holds"
                                   : "The stop ended with the machine still moving or its "
                                     "tool on");
            // A machine held with its buffer kept is at rest; its own box
            // tells about the lines.
            if (m_controller && !resting)
                Q_EMIT m_controller->stillMovingAfterStop();
        }
        deleteLater();
        // May end the application, and with it this object.
        const std::vector<Asker> askers = std::move(m_askers);
        for (const Asker &asker : askers) {
            if (asker.object && asker.wanted())
                asker.stopped();
        }
    }

    QPointer<Controller> m_controller;
    QPointer<SendQueue> m_queue;
    // The transport of the link the stop began on.
    QPointer<QObject> m_transport;
    std::vector<Asker> m_askers;
    const bool m_board;
    const int m_delayMs;
    QElapsedTimer m_clock;
    QTimer m_restLimit;
    // What the stop wrote, in order.
    QByteArray m_sent;
    // The controller's reports were silent when the stop began.
    bool m_silentAtStart = false;
    // The stop byte (plain GRBL's soft reset) waits for fresh reports of
    // the machine at rest.
    bool m_awaitingRest = false;
    // Fresh reports showed the machine at rest after the stop's hold, or the
    // controller started afresh.
    bool m_restSeen = false;
    // What the reports show since the feed hold.
    RestSince m_holdShown;
    bool m_stopByteSent = false;
    bool m_finished = false;
    // The check that the hold took is done, or not needed.
    bool m_checked = false;
    // The stop ends, or ended, without knowing the machine's state.
    bool m_unknown = false;
    // The feed hold (and the board's stop byte) sent again to a machine
    // that did not take them.
    QByteArray m_sentAgain;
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
    SendQueue *queue = controller ? queueOf(controller) : nullptr;
    // A closed link has stopped the machine already.
    if (!link || !status || !queue || !link->isOpen() || !asker) {
        stopped();
        return;
    }
    // One stop to a link: two would each hold, wait and reset on their own.
    if (auto *running = dynamic_cast<StopProcedure *>(queue->stopUnderWay())) {
        running->join(asker, std::move(wanted), std::move(stopped));
        if (cancelJog)
            cancelJog();
        return;
    }
    // The controller keeps the stop: a script, a macro or a dialog that
    // asked for it may end before the machine rests.
    auto *procedure = new StopProcedure(controller, queue);
    procedure->join(asker, std::move(wanted), std::move(stopped));
    procedure->start(cancelJog);
}

} // namespace controller
