#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Heavy work run once, with progress, a cooperative cancel request and a
// one-time estimate of its total duration. The work function runs on another
// thread (ThreadTask) while the owner, on the GUI thread, polls progress,
// maximum, isFinished and estimatedTimeMs; all of these are safe to read
// across threads.
class AsyncTask : public QObject
{
    Q_OBJECT

public:
    using Work = std::function<void(AsyncTask *task)>;

    AsyncTask();
    ~AsyncTask() override;

    virtual void start() = 0;

    // Stores the work; call before the task starts.
    void setWork(Work work);
    // The stored work, wrapped so that it times itself and marks the task
    // finished when it returns normally.
    const std::function<void()> &work() const;

    int maximum() const;
    void setMaximum(int maximum);
    int progress() const;
    // Clamps to [0, maximum]. The first report of 1 or more that arrives more
    // than 99 ms after the work began makes the estimate.
    void setProgress(int value);

    void cancel();
    bool isCancelled() const;
    bool isFinished() const;
    // The estimated total duration, 0 until timeEstimated was emitted.
    qint64 estimatedTimeMs() const;

Q_SIGNALS:
    // Once per task, in the worker's thread.
    void timeEstimated();

private:
    class AsyncTaskImpl;
    std::unique_ptr<AsyncTaskImpl> d;
};
