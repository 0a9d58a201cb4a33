#pragma once

#include <QMetaObject>
#include <QObject>
#include <QSharedPointer>
#include <QVector>
#include <QWeakPointer>

#include <functional>

class ProgramExecutor;

namespace controller {
class Controller;
}

// Ties an executor's start and end to the machine's motion: it can start the
// executor once the machine is inactive (Idle, Alarm or Check), and keep it
// alive, and so its run unfinished, while the machine still moves after the
// last command was answered. A child of its executor.
class ExecutorLifecycleHelper : public QObject
{
    Q_OBJECT
public:
    explicit ExecutorLifecycleHelper(const QSharedPointer<ProgramExecutor> &executor);
    ~ExecutorLifecycleHelper() override;

    void startWhenInactive(controller::Controller *controller);
    // Once started, the run lasts until the machine has done what the
    // controller answered: a fresh report shows it Idle, in Alarm or in
    // Check, and none of the lines answered or cycle starts written since
    // may still act (SendQueue::hasActedSinceReport). A controller that
    // answers a move once it is planned, and a report from before its
    // cycle, never end the run early.
    void prolongToInactivity();
    // Stops all waiting for good; the executor's abort calls it.
    void detach();

private:
    void onStarted();
    void testStart();
    void testProlong();

    bool m_started = false;
    bool m_detached = false;
    bool m_prolongPending = false;
    QWeakPointer<ProgramExecutor> m_executor;
    QSharedPointer<ProgramExecutor> m_startHold;
    QSharedPointer<ProgramExecutor> m_prolongHold;
    std::function<bool()> m_startCondition;
    std::function<bool()> m_prolongCondition;
    QMetaObject::Connection m_statusConnection;
    QVector<QMetaObject::Connection> m_prolongConnections;
};
