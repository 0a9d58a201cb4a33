#include "threadtask.h"

#include <QThread>

ThreadTask::ThreadTask()
    : m_thread(new QThread)
{
    connect(m_thread, &QThread::started, this, &ThreadTask::onThreadStarted, Qt::DirectConnection);
}

ThreadTask::ThreadTask(int maximum)
    : ThreadTask()
{
    setMaximum(maximum);
}

ThreadTask::~ThreadTask()
{
    cancel();
    wait();
    delete m_thread;
}

void ThreadTask::start() { m_thread->start(QThread::InheritPriority); }

void ThreadTask::run(Work work)
{
    setWork(std::move(work));
    start();
}

void ThreadTask::wait()
{
    m_thread->wait();
    // Qt's wait orders the thread's end before what follows, in a way
    // ThreadSanitizer cannot see; reading the flag the thread sets last shows it.
    m_threadEnded.load();
}

void ThreadTask::onThreadStarted()
{
    if (const auto &work = this->work())
        work();
    // The thread's event loop has not begun, so it ends at once.
    m_thread->exit(0);
    m_threadEnded.store(true);
}
