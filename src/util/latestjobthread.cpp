/*
 * Callers and the worker share one waiting slot and a busy flag, guarded by m_mutex and signalled
 * through m_changed. Jobs run with the mutex released; runNow claims the same flag as the worker,
 * so two jobs never overlap.
 */
#include "latestjobthread.h"

#include <QDebug>

#include <exception>

LatestJobThread::~LatestJobThread()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // falling asleep.
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void LatestJobThread::post(Job job)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting = std::move(job);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { loop(); });
    }
    m_changed.notify_all();
}

void LatestJobThread::runNow(const Job &job)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Emptied before the wait, or the worker could start this job when the current one ends.
    m_waiting = nullptr;
    m_changed.wait(lock, [this] { return !m_busy; });
    m_busy = true;
    lock.unlock();
    run(job);
    lock.lock();
    m_busy = false;
    lock.unlock();
    m_changed.notify_all();
}

void LatestJobThread::wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A job must not call this on its own object: m_busy stays set until the job returns.
    m_changed.wait(lock, [this] { return !m_busy && !m_waiting; });
}

void LatestJobThread::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return (m_waiting && !m_busy) || (m_stopping && !m_busy); });
        // Only stopping leads here with an empty slot; a job still waiting at that point runs
        // first.
        if (!m_waiting)
            return;
        Job job = std::move(m_waiting);
        m_waiting = nullptr;
        m_busy = true;
        lock.unlock();
        run(job);
        // Destroys the job's captures outside the lock and before m_busy clears, so wait() returns
        // after they are gone.
        job = nullptr;
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

void LatestJobThread::run(const Job &job)
{
    // Nothing may leave a thread's function, nor a caller's slot.
    try {
        job();
    } catch (const std::exception &e) {
        qWarning() << "A background job failed:" << e.what();
    } catch (...) {
        qWarning() << "A background job failed";
    }
}
