#include "machinestop.h"

#include "controller/config/config.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/sendqueue.h"
#include "controller/status/cncstatus.h"
#include "util/postable.h"

#include <QDebug>
#include <QPointer>

#include <exception>

namespace controller {

namespace {

constexpr char feedHoldByte = '!';
constexpr char stopByte = '\x19';
constexpr int defaultStopDelayMs = 1000;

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

void stopMachine(Controller *controller, QObject *context, std::function<bool()> wanted,
    std::function<void()> stopped, const std::function<void()> &cancelJog)
{
    connection::Connection *link = controller ? controller->connection.object() : nullptr;
    const CncStatus *status = controller ? controller->status.object() : nullptr;
    // A closed link has stopped the machine already.
    if (!link || !status || !link->isOpen()) {
        stopped();
        return;
    }
    int waitMs = 0;
    if (cancelJog) {
        cancelJog();
        waitMs = stopDelayMs(controller->config.object());
    } else if (!status->isHold0()) {
        link->writeByte(feedHoldByte);
        waitMs = stopDelayMs(controller->config.object());
    }
    const QPointer<Controller> target(controller);
    postDelayedToThread(
        context, waitMs, [target, wanted = std::move(wanted), stopped = std::move(stopped)] {
            if (!wanted())
                return;
            connection::Connection *open = target ? target->connection.object() : nullptr;
            if (open && open->isOpen())
                open->writeByte(stopByte);
            stopped();
        });
}

} // namespace controller
