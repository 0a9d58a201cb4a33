#pragma once

#include "status/restsince.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

namespace controller {

class Controller;

// The station's first look at the machine on a link that has just opened:
// at the start, at the reconnect after a transport error, with new
// settings. Another sender, or the station before the link broke, may have
// left the machine moving, and a soft reset into a motion loses the
// position. So the controller is polled first, and reset only once the
// reports show the machine at rest as GRBL means it (DeviceStatus::isRest),
// confirmed by a report a poll later (RestSince). A report of motion (Run,
// Jog, Hold:1, Door:2, Door:3) gets the station's one stop (stopMachine),
// whose hold brakes the machine and whose soft reset, at rest, is the reset
// the link waits for. A homing cycle, which GRBL does not report, and a
// controller that answers no poll are waited for up to the limit; then the
// controller is reset without being seen at rest. A machine still reported
// moving at the limit is never reset into its motion: the operator is told
// (told), and the reset waits for the reports of rest.
class LinkOpening : public QObject
{
    Q_OBJECT
public:
    // Called once, when the reset is to go: what the operator is to be told
    // (empty when the machine was found at rest), and whether a report
    // showed the machine at rest.
    using Reset = std::function<void(const QString &account, bool atRest)>;

    LinkOpening(Controller *controller, int limitMs, Reset reset);

    // The status has just taken a report in that it could read; a report
    // it dropped never came.
    void takeReport();

    // Nothing more of it: the link or the controller started afresh.
    void end();
    // What the operator is to be told when the controller reset while the
    // look ran (the stop's soft reset at rest, or the controller's own);
    // empty when there is nothing to tell.
    QString accountOfReset() const;

    // Why nothing but the polls and the stop goes meanwhile.
    static QString linesRefusedReason();

Q_SIGNALS:
    // What the operator is to be told while the look goes on: the machine
    // still reported moving at the limit.
    void told(const QString &account);

private:
    // A confirmed report shows the machine at rest.
    void onRest();
    QString stoppedAccount() const;
    void startStop();
    void onStopped();
    void onLimit();
    void resetNow(const QString &account, bool atRest);
    // The last report shows motion other than a homing cycle.
    bool isSeenMoving() const;

    QPointer<Controller> m_controller;
    Reset m_reset;
    QTimer m_limit;
    const int m_limitMs;
    // The last report's state as printed.
    QString m_lastState;
    // The first report that was not of rest, as printed.
    QString m_found;
    bool m_seen = false;
    // What the reports show since the link opened.
    RestSince m_rest;
    bool m_stopping = false;
    bool m_stopped = false;
    bool m_limitPassed = false;
    bool m_toldStillMoving = false;
    bool m_ended = false;
};

} // namespace controller
