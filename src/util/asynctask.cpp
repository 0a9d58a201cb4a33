#include "asynctask.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>

class AsyncTask::AsyncTaskImpl
{
public:
    std::function<void()> work;
    // Shared with the owner's thread, which polls them while the work runs.
    std::atomic<int> maximum { 100 };
    std::atomic<int> progress { 0 };
    std::atomic<bool> cancelled { false };
    std::atomic<bool> finished { false };
    std::atomic<qint64> estimate { 0 };
    // Only touched in the worker's thread.
    QElapsedTimer elapsed;
    bool estimated = false;
};

AsyncTask::AsyncTask()
    : QObject(nullptr)
    , d(std::make_unique<AsyncTaskImpl>())
{ }

AsyncTask::~AsyncTask() = default;

void AsyncTask::setWork(Work work)
{
    d->work = [this, work = std::move(work)] {
        d->elapsed.start();
        work(this);
        d->finished = true;
    };
}

const std::function<void()> &AsyncTask::work() const { return d->work; }

int AsyncTask::maximum() const { return d->maximum; }

void AsyncTask::setMaximum(int maximum) { d->maximum = maximum; }

int AsyncTask::progress() const { return d->progress; }

void AsyncTask::setProgress(int value)
{
    const int max = d->maximum;
    const int clamped = std::min(std::max(value, 0), max);
    d->progress = clamped;
    if (d->estimated || clamped <= 0 || !d->elapsed.isValid() || d->elapsed.elapsed() <= 99)
        return;
    // The whole duration, not the time left; the factor is a whole number on
    // purpose (maximum 100 at 30 gives 3).
    const qint64 estimate = d->elapsed.elapsed() * (max / clamped);
    if (estimate <= 0)
        return;
    d->estimate = estimate;
    d->estimated = true;
    Q_EMIT timeEstimated();
}

void AsyncTask::cancel() { d->cancelled = true; }

bool AsyncTask::isCancelled() const { return d->cancelled; }

bool AsyncTask::isFinished() const { return d->finished; }

qint64 AsyncTask::estimatedTimeMs() const { return d->estimate; }
