#pragma once

#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/sendqueue.h"
#include "controller/status/cncstatus.h"
#include "support/fakecontroller.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>
#include <QtDebug>

#include <utility>

namespace support {

// Follows a controller's session start against the fake board: the link, the
// reset and its banner, the identification, the settings read and the
// session. A wait that ends without a session logs what the start was
// waiting for and the steps it took, with their times.
class SessionStart
{
public:
    // A start takes a fraction of a second on a quiet machine and many
    // seconds on two cores shared by several suites under AddressSanitizer.
    // The wait ends with the session, so the bound costs nothing then.
    static constexpr int boundMs = 90000;

    // Made before the station is pointed at the board; without the board's
    // end, the start is followed from the station's side only.
    SessionStart(controller::Controller *controller, FakeController *peer = nullptr)
        : m_controller(controller)
        , m_sessions(controller, &controller::Controller::newSession)
    {
        m_clock.start();
        if (controller::connection::Connection *link = controller->connection.object()) {
            QObject::connect(link, &controller::connection::Connection::opened, &m_context,
                [this] { step(Opened, QStringLiteral("link open")); });
            QObject::connect(link, &controller::connection::Connection::openError, &m_context,
                [this](const QString &text) { note(QStringLiteral("link refused: ") + text); });
        }
        QObject::connect(controller, &controller::Controller::reseted, &m_context,
            [this] { step(BannerTaken, QStringLiteral("banner taken")); });
        QObject::connect(controller, &controller::Controller::resetUnanswered, &m_context,
            [this] { note(QStringLiteral("no banner within the reset time")); });
        QObject::connect(controller, &controller::Controller::identificationFailed, &m_context,
            [this](const QString &reason) { note(QStringLiteral("not identified: ") + reason); });
        QObject::connect(controller, &controller::Controller::readingConfigChanged, &m_context,
            [this](bool reading) {
                if (!reading)
                    step(SettingsRead, QStringLiteral("settings read ended"));
            });
        if (peer)
            followBoard(peer);
    }

    // True once the controller has opened a session since this was made or,
    // on a later call, since the one the call before saw; otherwise logs why
    // not. A link opened anew after a reset waits for its own session.
    bool wait(int ms = boundMs)
    {
        if (m_sessions.size() > m_sessionsSeen || m_sessions.wait(ms)) {
            m_sessionsSeen = m_sessions.size();
            return true;
        }
        qWarning().noquote() << "No session after" << m_clock.elapsed() << "ms: waiting for"
                             << waitingFor() << "\n  " << m_steps.join(QStringLiteral("\n  "))
                             << "\n  then" << m_pollsSinceStep << "polls;" << stationSide();
        return false;
    }

    // What the station holds when the wait ends: whether its link is open,
    // what holds its queue and which lines wait there for an answer.
    QString stationSide() const
    {
        const controller::connection::Connection *link = m_controller->connection.object();
        QString text = QStringLiteral("link ")
            + (link && link->isOpen() ? QStringLiteral("open") : QStringLiteral("closed"));
        const auto *queue
            = dynamic_cast<const controller::SendQueue *>(m_controller->sendQueue.object());
        if (!queue)
            return text;
        using Queue = controller::SendQueue;
        const std::pair<Queue::BlockId, const char *> blocks[]
            = { { Queue::ResetBlock, "reset" }, { Queue::ConnectionBlock, "connection" },
                  { Queue::AbortBlock, "abort" }, { Queue::ExitBlock, "exit" } };
        for (const auto &[id, name] : blocks) {
            if (queue->isBlockedBy(id))
                text += QStringLiteral(", held by the ") + QLatin1String(name);
        }
        for (const controller::command::TCommand &sent : queue->sentCommands())
            text += QStringLiteral(", \"") + sent->text() + QStringLiteral("\" unanswered");
        return text
            + QStringLiteral(", %1 bytes of dropped lines unanswered")
                  .arg(queue->droppedUnansweredBytes());
    }

    QString waitingFor() const
    {
        switch (m_reached) {
        case None:
            return QStringLiteral("the link to open");
        case Opened:
            return QStringLiteral("the reset byte");
        case ResetSent:
            return QStringLiteral("the station to take the reset banner");
        case BannerTaken:
            return QStringLiteral("the identification, which waits for an inactive machine; "
                                  "the station reads the state as ")
                + (m_controller->status.object() ? m_controller->status->statusName()
                                                 : QStringLiteral("unknown"));
        case IdentificationAsked:
            return QStringLiteral("the identification's answers");
        case SettingsAsked:
            return QStringLiteral("the settings (\"$$\")");
        case SettingsRead:
            break;
        }
        return QStringLiteral("the session object after the settings read");
    }

private:
    void followBoard(FakeController *peer)
    {
        QObject::connect(peer, &FakeController::realtimeReceived, &m_context, [this](char byte) {
            if (byte == '\x18')
                step(ResetSent, QStringLiteral("reset byte received"));
            else if (byte == '?')
                ++m_pollsSinceStep;
        });
        QObject::connect(peer, &FakeController::lineReceived, &m_context,
            [this](const FakeController::Line &line) {
                step(line.text == "$$" ? SettingsAsked : IdentificationAsked,
                    QLatin1Char('"') + QString::fromLatin1(line.text) + QLatin1Char('"'));
            });
    }

    enum Step {
        None,
        Opened,
        ResetSent,
        BannerTaken,
        IdentificationAsked,
        SettingsAsked,
        SettingsRead
    };

    void step(Step reached, const QString &what)
    {
        m_pollsSinceStep = 0;
        m_reached = qMax(m_reached, reached);
        note(what);
    }
    // Bounded: a board asked again and again adds a mark, not its lines.
    void note(const QString &what)
    {
        if (m_steps.size() < maxSteps)
            m_steps << QString::number(m_clock.elapsed()) + QStringLiteral(" ms: ") + what;
        else if (m_steps.size() == maxSteps)
            m_steps << QStringLiteral("...");
    }

    static constexpr int maxSteps = 40;

    controller::Controller *m_controller;
    QSignalSpy m_sessions;
    int m_sessionsSeen = 0;
    QObject m_context;
    QElapsedTimer m_clock;
    Step m_reached = None;
    QStringList m_steps;
    int m_pollsSinceStep = 0;
};

// Points the controller at a controller on 127.0.0.1 and waits until the
// start is over: the board's session, or plain GRBL's refusal of the
// identification (plain GRBL behind the station's framing gets no session).
inline bool openLink(
    controller::Controller *controller, quint16 port, bool board, FakeController *peer = nullptr)
{
    SessionStart start(controller, peer);
    QSignalSpy refused(controller, &controller::Controller::identificationFailed);
    controller->setTcpConnection(QStringLiteral("127.0.0.1"), port);
    return board ? start.wait() : refused.wait(SessionStart::boundMs) || !refused.isEmpty();
}

} // namespace support
