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
    m_thread->wait();
    delete m_thread;
}

void ThreadTask::start() { m_thread->start(QThread::InheritPriority); }

void ThreadTask::run(Work work)
{
    setWork(std::move(work));
    start();
}

void ThreadTask::wait() { m_thread->wait(); }

void ThreadTask::onThreadStarted()
{
    if (const auto &work = this->work())
        work();
    // The thread's event loop has not begun, so it ends at once.
    m_thread->exit(0);
}
