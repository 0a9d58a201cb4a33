#pragma once

#include "controller/executors/programexecutor.h"

#include <QObject>
#include <QWeakPointer>

class QTimer;

namespace controller {
class CncDataProxyProvider;
}

// Notices a program that stopped making progress: its executor runs, the
// machine reports Idle, a report came during a whole watch interval and none
// of its commands completed in it. The interval is 3 s plus what the pending commands are expected
// to take (a dwell, a spindle start), and watching pauses while the machine
// moves or a macro called from the program runs. Lives as the executor's
// child. GUI thread only.
class ExecutorWatcher : public QObject
{
    Q_OBJECT
public:
    ExecutorWatcher(
        controller::CncDataProxyProvider *provider, const ProgramExecutor::SPtr &executor);
    ~ExecutorWatcher() override;

    // The extra milliseconds a command of this text is expected to take.
    int expectedExtraTimeMs(const QString &text) const;
    bool isWatching() const;
    // The interval without extra time, 3 s unless set; from the next one on.
    void setBaseInterval(int ms);

Q_SIGNALS:
    // At most once per interval; watching resumes at the next status change.
    void hangDetected();

private:
    void onStarted();
    void checkState();
    void startNextInterval();
    void onCommandSent(const controller::command::TCommand &command);
    void onIdleTick();
    void onCommandReplaced(const ProgramExecutor::SPtr &nested);

    controller::CncDataProxyProvider *m_provider;
    QWeakPointer<ProgramExecutor> m_executor;
    QTimer *m_timer;
    int m_baseIntervalMs;
    int m_doneCount = 0;
    // The status's report count when the interval began.
    quint64 m_reportsAtStart = 0;
    bool m_macroRunning = false;
    QMetaObject::Connection m_statusConnection;
};
