#include "machinestop.h"

#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/sendqueue.h"
#include "controller/status/cncstatus.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace controller {

namespace {

constexpr char feedHoldByte = '!';
constexpr char boardStopByte = '\x19';
constexpr char softResetByte = '\x18';
constexpr int defaultStopDelayMs = 1000;
// How many more seconds a machine that still brakes gets before it counts as
// not stopping.
constexpr int maxBrakingLooks = 8;

// Of the station's own "$" lines only a jog and a homing cycle move the
// machine; the others ask or set something.
bool mayAct(const QString &line)
{
    if (line.startsWith(QLatin1String("$J=")) || line.startsWith(QLatin1String("$H")))
        return true;
    // "[CTRL+X]" stands for the reset byte, which stops rather than moves.
    return !line.startsWith(QLatin1Char('$')) && !line.startsWith(QLatin1Char('['));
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
    if (status->isRun() || status->isJog() || status->isHome() || status->isHold()
        || status->isToolWorking() || status->isFlood() || status->isMist())
        return true;
    const auto *queue = dynamic_cast<const SendQueue *>(controller->sendQueue.object());
    if (!queue)
        return false;
    for (const command::TCommand &command : queue->sentCommands()) {
        if (mayAct(command->text()))
            return true;
    }
    return false;
}

bool hasBoardStopByte(const Controller *controller)
{
    const CncInfo *info = controller ? controller->info.object() : nullptr;
    return info && info->isValid();
}

int longestStopMs(const config::Config *config)
{
    return stopDelayMs(config) + (1 + maxBrakingLooks) * stopSettleMarginMs + stopRestWaitMs;
}

namespace {

// One stop, from its first byte until the machine is seen at rest and the
// check that the hold took is done. Lives as a child of the caller's context.
class StopProcedure : public QObject
{
public:
    StopProcedure(Controller *controller, QObject *context, std::function<bool()> wanted,
        std::function<void()> stopped)
        : QObject(context)
        , m_controller(controller)
        , m_wanted(std::move(wanted))
        , m_stopped(std::move(stopped))
        // Read now: a soft reset clears what the controller said of itself.
        , m_board(hasBoardStopByte(controller))
        , m_delayMs(stopDelayMs(controller->config.object()))
    {
        m_restLimit.setSingleShot(true);
        connect(&m_restLimit, &QTimer::timeout, this, [this] { finish(false); });
        connect(controller->status.object(), &CncStatus::reported, this, &StopProcedure::onReport);
        // The link's end stops the machine and ends this stop with it: its
        // checks must not reach the next link's machine.
        connect(controller->connection.object(), &connection::Connection::closed, this, [this] {
            m_checked = true;
            if (m_finished)
                deleteLater();
            else
                finish(true);
        });
    }

    void start(const std::function<void()> &cancelJog)
    {
        const CncStatus *status = m_controller->status.object();
        if (cancelJog) {
            cancelJog();
        } else if (!status->isHold0()) {
            m_controller->connection.object()->writeByte(feedHoldByte);
        } else {
            // Held and settled already: nothing to wait for.
            QTimer::singleShot(0, this, [this] { sendStopByte(); });
            m_checked = true;
            return;
        }
        if (m_board)
            QTimer::singleShot(m_delayMs, this, [this] { sendStopByte(); });
        else
            m_awaitingSettle = true;
        QTimer::singleShot(m_delayMs + stopSettleMarginMs, this, [this] { checkTaken(); });
    }

private:
    connection::Connection *openLink() const
    {
        connection::Connection *link = m_controller ? m_controller->connection.object() : nullptr;
        return link && link->isOpen() ? link : nullptr;
    }

    char stopByte() const { return m_board ? boardStopByte : softResetByte; }

    void onReport()
    {
        const CncStatus *status = m_controller ? m_controller->status.object() : nullptr;
        if (!status)
            return;
        m_previousRate = m_latestRate;
        m_latestRate = status->feedRate();
        if (m_awaitingSettle) {
            if (status->isHold0() || status->isIdleOrAlarm())
                sendStopByte();
            return;
        }
        if (!m_stopByteSent || m_finished)
            return;
        const auto *queue = dynamic_cast<const SendQueue *>(m_controller->sendQueue.object());
        const bool answered
            = !queue || (queue->sentCount() == 0 && queue->droppedUnansweredBytes() == 0);
        if (answered && (status->isHold0() || status->isIdleOrAlarm()))
            finish(true);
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
        m_restLimit.start(stopRestWaitMs);
    }

    // Once the hold should have settled: a machine still under way did not
    // take it, or lost it; it gets everything the station has.
    void checkTaken()
    {
        const CncStatus *status = m_controller ? m_controller->status.object() : nullptr;
        connection::Connection *link = openLink();
        const bool moving = status && (status->isRun() || status->isJog() || status->isHome())
            && status->feedRate() > 0;
        // A machine whose reported rate still falls is braking, only slower
        // than the stop delay says (its accelerations unread, or low): a soft
        // reset now would cut the motion and lose the position. It is looked
        // at again, for a bounded time.
        if (moving && link && m_latestRate < m_previousRate && m_brakingLooks < maxBrakingLooks) {
            ++m_brakingLooks;
            QTimer::singleShot(stopSettleMarginMs, this, [this] { checkTaken(); });
            return;
        }
        m_checked = true;
        if (!link || !m_wanted() || !moving) {
            // A plain controller whose reports never said it settled.
            if (!m_stopByteSent && !m_finished)
                sendStopByte();
            endWhenDone();
            return;
        }
        QByteArray sent(1, feedHoldByte);
        if (m_board)
            sent += boardStopByte;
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

    void finish(bool atRest)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_restLimit.stop();
        if (!atRest) {
            const CncStatus *status = m_controller ? m_controller->status.object() : nullptr;
            const bool resting = status && (status->isHold0() || status->isIdleOrAlarm());
            qWarning() << "[ctrl]"
                       << (resting ? "The stop ended with lines the controller still holds"
                                   : "The stop ended with the machine still moving");
            // A machine held with its buffer kept is at rest; its own box
            // tells about the lines.
            if (m_controller && !resting)
                Q_EMIT m_controller->stillMovingAfterStop();
        }
        // May end the context, and with it this object.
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
    std::function<bool()> m_wanted;
    std::function<void()> m_stopped;
    const bool m_board;
    const int m_delayMs;
    QTimer m_restLimit;
    // A plain controller's soft reset waits for a report of the settled hold.
    bool m_awaitingSettle = false;
    bool m_stopByteSent = false;
    bool m_finished = false;
    // The check that the hold took is done, or not needed.
    bool m_checked = false;
    // The rates of the last two reports: falling, the machine brakes.
    double m_previousRate = 0;
    double m_latestRate = 0;
    int m_brakingLooks = 0;
};

} // namespace

void stopMachine(Controller *controller, QObject *context, std::function<bool()> wanted,
    std::function<void()> stopped, const std::function<void()> &cancelJog)
{
    connection::Connection *link = controller ? controller->connection.object() : nullptr;
    const CncStatus *status = controller ? controller->status.object() : nullptr;
    // A closed link has stopped the machine already.
    if (!link || !status || !link->isOpen() || !context) {
        stopped();
        return;
    }
    auto *procedure = new StopProcedure(controller, context, std::move(wanted), std::move(stopped));
    procedure->start(cancelJog);
}

} // namespace controller
