#pragma once

#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/executors/controllerexecutioncontext.h"
#include "controller/sendqueue.h"
#include "controller/status/cncstatus.h"
#include "controller/status/devicestatus.h"
#include "support/boardscript.h"
#include "support/fakecontroller.h"
#include "support/sessionstart.h"
#include "support/waitbound.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <utility>

namespace support {

// A controller connected to the fake controller over loopback TCP. The fake
// answers every status poll with a report of the state the test sets, the
// reset and the identification as the board script says, and once the
// session is open every line with "ok" unless the test scripts otherwise.
struct ControllerLink
{
    FakeController peer;
    BoardScript board;
    controller::Controller controller;
    QSignalSpy sessions { &controller, &controller::Controller::newSession };
    SessionStart start { &controller, &peer };
    QByteArray state = "Idle";
    QByteArray extraFields;
    // When set, the whole status report instead of the state's.
    std::function<QByteArray()> statusReport;
    // While true, no poll is answered: a controller whose reports stop.
    bool reportsHeld = false;

    ControllerLink()
    {
        board.attach(peer);
        controller.setStatusPollInterval(10);
        QObject::connect(&peer, &FakeController::realtimeReceived, &peer, [this](char byte) {
            if (byte != '?' || reportsHeld)
                return;
            if (statusReport)
                peer.sendLine(statusReport());
            else
                peer.sendLine("<" + state + "|MPos:0.000,0.000,0.000" + extraFields + ">");
        });
        controller.setTcpConnection(QStringLiteral("127.0.0.1"), peer.listenTcp());
    }

    controller::CncStatus *status() const { return controller.status.object(); }
    controller::SendQueue *queue() const
    {
        return dynamic_cast<controller::SendQueue *>(controller.sendQueue.object());
    }

    // Open with a session, a first report of the state handled and what
    // the reset and identification wrote forgotten.
    bool open()
    {
        // The identification waits for an inactive machine.
        const QByteArray wanted = std::exchange(state, QByteArray("Idle"));
        // A real event loop: the identification is a long exchange.
        const bool identified = controller.session() || start.wait();
        state = wanted;
        if (!identified)
            return false;
        peer.setResponder(nullptr);
        if (!QTest::qWaitFor(
                [this] {
                    return controller.connection->isOpen() && shows(state)
                        && !controller.isReadingConfig();
                },
                SessionStart::boundMs)) {
            qWarning() << "The session's first report of" << state << "did not come";
            return false;
        }
        peer.clearReceived();
        return true;
    }
    // Reports the state from the next poll on and waits until the status shows it.
    bool report(const QByteArray &newState)
    {
        state = newState;
        return QTest::qWaitFor([this] { return shows(state); }, waitBoundMs);
    }
    bool shows(const QByteArray &reported) const
    {
        return status()->status()
            == controller::DeviceStatus::fromReportText(QString::fromLatin1(reported));
    }

    // The context of a run against this controller; the step that starts
    // with it owns it.
    ControllerExecutionContext *context() { return new ControllerExecutionContext(&controller); }

    QList<QByteArray> writtenLines() const { return peer.lineTexts(); }
};

// Texts as the peer records written lines, to compare with writtenLines().
inline QList<QByteArray> toBytes(const QStringList &texts)
{
    QList<QByteArray> bytes;
    for (const QString &text : texts)
        bytes.append(text.toLatin1());
    return bytes;
}

} // namespace support
