#pragma once

#include "controller/command/commandcontext.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace controller {
class Controller;
class SendQueue;
} // namespace controller

// The controller-side half of an ordinary abort: clears the send queue,
// stops the machine (feed hold, the stop delay, the stop byte; or "$C" in
// check mode), waits until it is idle and sends the restore commands: the
// coordinate system that was active, then the abort commands. Meanwhile the
// queue is held for everyone else. The aborted executor is kept alive until
// the procedure ends, so its run ends only then.
//
// The procedure ends at once when the link closes or the controller resets:
// the controller has stopped by itself then, and starts afresh. So it does
// when the stop was not taken and the controller had to be reset.
//
// A machine that ends in ALARM gets no restore commands (it would refuse
// them) and the queue is released, so the operator can unlock it; a machine
// that reports neither Idle nor Alarm in time releases the queue as well.
class ExecutorAborter : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultIdleTimeoutMs = 10000;

    explicit ExecutorAborter(const QStringList &abortCommands);
    ~ExecutorAborter() override;

    void abort(const controller::command::CommandContext::Ptr &executor);
    // How long the machine may take to stop after the stop byte or "$C".
    void setIdleTimeout(int ms) { m_idleTimeoutMs = ms; }
    bool isAborting() const { return !m_heldExecutor.isNull(); }

private:
    void finishWhenIdle();
    void sendRestoreCommands();
    void finish();
    void holdQueue(bool hold);
    controller::SendQueue *queue() const;

    controller::command::CommandContext::Ptr m_heldExecutor;
    QPointer<controller::Controller> m_controller;
    QString m_savedCoordinateSystem;
    bool m_checkMode = false;
    const QStringList m_abortCommands;
    bool m_holdingQueue = false;
    // Calls and signals of an earlier procedure see a newer number and stop.
    int m_procedure = 0;
    int m_idleTimeoutMs = defaultIdleTimeoutMs;
    QTimer m_idleTimeout;
    QMetaObject::Connection m_statusConnection;
    QMetaObject::Connection m_closedConnection;
    QMetaObject::Connection m_resetConnection;
    QMetaObject::Connection m_notTakenConnection;
};
