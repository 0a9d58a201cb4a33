#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QStringRef;

namespace controller {

class Controller;

// The station's first look at the machine on a link that has just opened:
// at the start, at the reconnect after a transport error, with new
// settings. Another sender, or the station before the link broke, may have
// left the machine moving, and a soft reset into a motion loses the
// position. So the controller is polled first, and reset only once a report
// shows the machine at rest: Idle, Alarm, Check, Sleep, or a hold that has
// completed (Hold:0, Door:0, Door:1), whatever rate it prints. A report of
// motion (Run, Jog, Hold:1, Door:2, Door:3) gets the station's one stop
// (stopMachine), whose hold brakes the machine and whose soft reset, at
// rest, is the reset the link waits for. A homing cycle, which GRBL does not
// report, and a controller that answers no poll are waited for up to the
// limit; then the controller is reset without being seen at rest.
class LinkOpening : public QObject
{
    Q_OBJECT
public:
    // Called once, when the reset is to go: what the operator is to be told
    // (empty when the machine was found at rest), and whether a report
    // showed the machine at rest.
    using Reset = std::function<void(const QString &account, bool atRest)>;

    LinkOpening(Controller *controller, int limitMs, Reset reset);

    // A status report as the controller printed it, "<" included.
    void takeReport(const QString &line);
    // Nothing more of it: the link or the controller started afresh.
    void end();
    // What the operator is to be told when the controller reset while the
    // look ran (the stop's soft reset at rest, or the controller's own);
    // empty when there is nothing to tell.
    QString accountOfReset() const;

    // Why nothing but the polls and the stop goes meanwhile.
    static QString linesRefusedReason();

private:
    enum class Shown { Nothing, Rest, Motion, Homing };

    static Shown shownBy(const QStringRef &state);
    // Whether this report of rest confirms one taken in before a later poll.
    bool isRestConfirmed();
    // A confirmed report shows the machine at rest.
    void onRest();
    QString stoppedAccount() const;
    void startStop();
    void onStopped();
    void onLimit();
    void resetNow(const QString &account, bool atRest);

    QPointer<Controller> m_controller;
    Reset m_reset;
    QTimer m_limit;
    const int m_limitMs;
    // What the last report showed, and its state as printed.
    Shown m_shown = Shown::Nothing;
    QString m_lastState;
    // The first report that was not of rest, as printed.
    QString m_found;
    bool m_seen = false;
    // The poll count when a report first showed rest, after no report of
    // anything else; rest counts once a report taken in after a later poll
    // still shows it.
    std::optional<quint64> m_restFirstSeenAtPoll;
    bool m_stopping = false;
    bool m_stopped = false;
    bool m_limitPassed = false;
    bool m_toldStillMoving = false;
    bool m_ended = false;
};

} // namespace controller
