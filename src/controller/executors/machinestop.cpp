#include "machinestop.h"

#include "controller/config/config.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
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

void stopMachine(Controller *controller, QObject *context, std::function<bool()> wanted,
    std::function<void()> stopped)
{
    connection::Connection *link = controller ? controller->connection.object() : nullptr;
    const CncStatus *status = controller ? controller->status.object() : nullptr;
    // A closed link has stopped the machine already.
    if (!link || !status || !link->isOpen()) {
        stopped();
        return;
    }
    int waitMs = 0;
    if (!status->isHold0()) {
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
