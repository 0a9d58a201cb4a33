#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs jobs one at a time on a thread of its own, for work that must not hold
// the GUI thread up, such as a file written with a sync to the disk. A job
// posted while another waits replaces it: only the latest state is worth
// writing. The thread starts with the first job; the object finishes the job
// under way and the one waiting before it goes.
class LatestJobThread
{
public:
    using Job = std::function<void()>;

    LatestJobThread() = default;
    ~LatestJobThread();

    LatestJobThread(const LatestJobThread &) = delete;
    LatestJobThread &operator=(const LatestJobThread &) = delete;

    void post(Job job);
    // Runs the job on the calling thread once the one under way has ended;
    // the one waiting is dropped, as this one supersedes it.
    void runNow(const Job &job);
    // Returns once no job is under way or waiting.
    void wait();

private:
    void loop();
    static void run(const Job &job);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Job m_waiting;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};
