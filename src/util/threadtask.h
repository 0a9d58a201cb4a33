#pragma once

#include "asynctask.h"

#include <atomic>

class QThread;

// Runs its work once on a thread of its own. No event loop runs there: the
// work may emit signals (received queued elsewhere) but cannot receive posted
// calls or use timers of its thread. Destroying a running task cancels it and
// waits for the work to return.
class ThreadTask : public AsyncTask
{
    Q_OBJECT

public:
    ThreadTask();
    explicit ThreadTask(int maximum);
    ~ThreadTask() override;

    void start() override;
    void run(Work work);
    // Blocks until the thread has finished, without time limit.
    void wait();

private:
    void onThreadStarted();

    QThread *m_thread;
    std::atomic<bool> m_threadEnded { false };
};
