#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace controller {

class Controller;

// Tells once, through `settled`, when the machine has done everything sent to
// it: no command waits in the send queue or for its answer, and a status
// report taken in after that says Idle. Replies and reports arrive in the
// order the controller made them, so such a report shows where the buffered
// moves ended. Fails when the link closes, the controller resets or reports
// an alarm first. GUI thread only.
class SettleWatch : public QObject
{
    Q_OBJECT
public:
    explicit SettleWatch(Controller *controller, QObject *parent = nullptr);

    // Connect to `settled` first: a link already closed fails at once.
    void start();

Q_SIGNALS:
    void settled(bool done);

private:
    void onReport();
    void finish(bool done);

    QPointer<Controller> m_controller;
    QMetaObject::Connection m_report;
    QMetaObject::Connection m_closed;
    QMetaObject::Connection m_reset;
    bool m_finished = false;
};

} // namespace controller
