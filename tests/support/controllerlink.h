#pragma once

#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/executors/controllerexecutioncontext.h"
#include "controller/sendqueue.h"
#include "controller/status/cncstatus.h"
#include "controller/status/devicestatus.h"
#include "support/fakecontroller.h"

#include <QTest>

namespace support {

// A controller connected to the fake controller over loopback TCP. The fake
// answers every status poll with a report of the state the test sets, and
// every line with "ok" unless the test scripts otherwise.
struct ControllerLink
{
    FakeController peer;
    controller::Controller controller;
    QByteArray state = "Idle";
    QByteArray extraFields;

    ControllerLink()
    {
        controller.setStatusPollInterval(10);
        QObject::connect(&peer, &FakeController::realtimeReceived, &peer, [this](char byte) {
            if (byte == '?')
                peer.sendLine("<" + state + "|MPos:0.000,0.000,0.000" + extraFields + ">");
        });
        controller.setTcpConnection(QStringLiteral("127.0.0.1"), peer.listenTcp());
    }

    controller::CncStatus *status() const { return controller.status.object(); }
    controller::SendQueue *queue() const
    {
        return dynamic_cast<controller::SendQueue *>(controller.sendQueue.object());
    }

    // Open, with a first report of the state handled.
    bool open()
    {
        return QTest::qWaitFor(
            [this] {
                return controller.connection->isOpen() && peer.isConnected() && shows(state);
            },
            5000);
    }
    // Reports the state from the next poll on and waits until the status shows it.
    bool report(const QByteArray &newState)
    {
        state = newState;
        return QTest::qWaitFor([this] { return shows(state); }, 5000);
    }
    bool shows(const QByteArray &reported) const
    {
        return status()->status()
            == controller::DeviceStatus::fromReportText(QString::fromLatin1(reported));
    }

    // The context of a run against this controller; the step that starts
    // with it owns it.
    ControllerExecutionContext *context() { return new ControllerExecutionContext(&controller); }

    QList<QByteArray> writtenLines() const
    {
        QList<QByteArray> texts;
        for (const FakeController::Line &line : peer.lines())
            texts.append(line.text);
        return texts;
    }
};

} // namespace support
