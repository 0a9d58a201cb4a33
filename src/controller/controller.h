#pragma once

#include "backgroundtaskattributes.h"
#include "cncdataprovider.h"
#include "command/commandsender.h"
#include "util/error.h"
#include "util/genericfactory.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

namespace controller {

class ControllerSession;
class UnlockRestore;

namespace config {
class Config;
}

// How long the reads after a reset wait for a reply and before the next
// attempt; shorter only in tests.
struct ReadTimings
{
    int infoResponseTimeoutMs = 1000;
    int configResponseTimeoutMs = 2000;
    int retryDelayMs = 1000;
    // How long a reset may go without the controller's banner.
    int resetTimeoutMs = 10000;
    // How long a link that has just opened waits for a report of the
    // machine at rest before it resets a controller it has not seen at rest:
    // GRBL answers no poll while it homes.
    int unseenResetMs = 60000;
};

// The one object through which the station reaches the motion controller: it
// picks the transport, sends commands into the current send queue, offers the
// controller's parts through the data registry and polls the status while the
// link is open.
class Controller : public QObject, public CncDataProxyProvider, public command::CommandSender
{
    Q_OBJECT
public:
    static constexpr int defaultStatusPollIntervalMs = 100;
    // Polls left without a report before the poll slows down: from then on
    // one tick in slowPollTicks writes it, until a report comes. Lines the
    // controller answers meanwhile do not count: they say nothing of the
    // machine's state.
    static constexpr int maxUnansweredPolls = 10;
    static constexpr int slowPollTicks = 10;

    explicit Controller(QObject *parent = nullptr);
    ~Controller() override;

    void setStatusPollInterval(int ms);
    // Polls written since the controller's last status report, at most
    // maxUnansweredPolls.
    int unansweredPolls() const;
    // The application registers its own session class here, under the type
    // of ControllerSession.
    GenericFactory<ControllerSession> &sessionFactory();
    // What an alarm interrupted, put back once the operator unlocks.
    UnlockRestore *unlockRestore() const;

    // "$G"; the parser state takes the reply.
    command::TCommand readParserState();
    // Calls then once the parser state holds the controller's units and
    // distance mode for a line queued now: at once when it does, else after
    // a "$G" read, with false (and a warning) when the read failed or left
    // them unknown.
    // Calls made while a read is pending wait behind it, so their lines keep
    // the order of the calls. Nothing is called once receiver is gone.
    void whenModesKnown(QObject *receiver, const std::function<void(bool known)> &then);
    // Lines composed from millimetre values, in whatever units and distance
    // mode the controller is in (CncParserState::inMillimetres), once they
    // are known; nothing is sent when they cannot be.
    void sendInMillimetres(const QStringList &lines, const command::CommandContext::Ptr &context);
    // "$#"; the tool table takes the reply.
    command::TCommand readGrblParams();

    const BackgroundTaskList &backgroundTasks() const;
    // A list equal task by task to the current one changes nothing.
    void setBackgroundTasks(const BackgroundTaskList &tasks);

    ControllerSession *session() const;
    bool isReadingConfig() const;
    // Open, and the station (not the mobile app) has control.
    bool isOnlineWithoutMpg() const;
    bool isOnlineWithValidStatus() const;
    // Online without the mobile app, and the controller has answered in the
    // station's framing: the send queue passes lines to it.
    bool takesLines() const;
    // Why the open link passes no lines but the identification and the
    // real-time bytes, in the operator's words; empty while it passes them
    // or is closed.
    QString linesRefusedReason() const;

    // The operator's reset: runs the open sequence's reset at once, without
    // the look at the machine that a link's opening takes, and without
    // touching the poll; nothing while the connection is closed.
    void reset();
    // Reads the configuration again; the callback gets the configuration read
    // (only during the call) or null, and is dropped when context goes first.
    void fetchConfig(const std::function<void(config::Config *)> &callback, QObject *context);
    void setReadTimings(const ReadTimings &timings);
    void setSerialConnection(const QString &portName, int baudRate);
    void setTcpConnection(const QString &host, quint16 port);

    // For an ALARM:3 (a reset cut a motion) that followed a reset of the
    // station's own, which one it was, in the operator's words; empty for
    // any other error.
    static QString resetByStation(const error::Error &error);

Q_SIGNALS:
    void reseting(bool spontaneous);
    void reseted(bool spontaneous);
    void floatingResponse(const QString &line);
    void responseError(const error::Error &error);
    void readingConfigChanged(bool reading);
    void badFwVersion(int maj, int min, int mic);
    // The identification after a reset ended without a valid answer.
    void identificationFailed(const QString &reason);
    // The controller took the framing, answered without it, or a new link
    // made it unknown again.
    void framingChanged();
    // Once per link: the controller answered a framed line without its
    // frame, and gets nothing but real-time bytes from now on. No
    // identification follows on this link, after its resets neither.
    void framingRefused(const QString &reason);
    // The link opened on a machine that no report showed at rest at once
    // (moving, homing, or a controller that answered no poll): what the
    // station found and what it did, in the operator's words, once the
    // controller's reset went.
    void openingFound(const QString &account);
    // A reset went without the controller's banner for the reset time-out;
    // the link stays held until a banner comes or it is made anew.
    void resetUnanswered();
    void newSession(controller::ControllerSession *session);
    // A stop found the machine still under way once its hold should have
    // settled, and sent these real-time bytes again.
    void stopNotTaken(const QByteArray &sent);
    // A stop gave up waiting for the machine at rest.
    void stillMovingAfterStop();
    // A stop's controller sent no status reports, or its machine braked on
    // past the longest braking: the machine was not seen at rest. The stop
    // sent these real-time bytes: the feed hold, then the board's stop byte
    // after the stop delay, or plain GRBL's safety door (and its soft reset
    // only once reports showed the machine at rest). seen: the state fresh
    // reports showed last (they came back, or showed the braking), empty
    // when the reports were silent at the end.
    void stopStateUnknown(const QByteArray &sent, const QString &seen);
    // A stop came while the station's homing cycle ran: the soft reset cut
    // the cycle, which had set no position yet.
    void homingCut();
    // A stop found the spindle or the coolant still on once the machine
    // settled after the stop byte, and sent these real-time bytes.
    void toolOnAfterStop(const QByteArray &sent);
    void backgroundTasksChanged();

private:
    class ControllerImpl;
    std::unique_ptr<ControllerImpl> m_impl;
};

} // namespace controller
