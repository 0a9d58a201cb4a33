#pragma once

#include <QMetaObject>
#include <QObject>

class IMainExecutor;

namespace controller {
class Controller;
}

// Stops a jog that the controller turned into a cycle. A controller whose
// state falls to Idle between two jog pieces may start a cycle of what it
// has planned: it reports Run, refuses the next piece ("error:8") and takes
// no jog cancel. From a release or a refused jog line on, until a report
// shows the machine no longer jogging, a report of Run with no run of the
// station's own stops the machine as a run is stopped.
class JogRunStop : public QObject
{
    Q_OBJECT
public:
    JogRunStop(controller::Controller *controller, IMainExecutor *executor);
    ~JogRunStop() override;

    // A release or a refused jog line: the reports are watched from now on,
    // this one included.
    void watch();
    // The stop of a run: nothing queued follows it; the feed hold and its
    // delay let the machine decelerate before the stop byte, which alone
    // would cut the motion where it stands.
    void stopRun();
    // Watching, or stopping: the controller may still answer jog lines.
    bool isActive() const { return bool(m_watch) || m_stopping; }

private:
    void onReported();
    void endWatch();

    controller::Controller *m_controller;
    IMainExecutor *m_executor;
    QMetaObject::Connection m_watch;
    bool m_stopping = false;
};
