#pragma once

#include "error.h"
#include "executioncontext.h"
#include "genericfactory.h"
#include "postable.h"

#include <QObject>
#include <QSharedPointer>

#include <functional>
#include <memory>

class ExecutableWorkTime;

// Everything a listener observes of a step goes through this object.
class ExecutableSignals : public QObject, public Postable
{
    Q_OBJECT

public:
    ExecutableSignals();

Q_SIGNALS:
    // Once per run, after doStart has returned.
    void started(ExecutionContext *context);
    // Every second while the work time runs.
    void workElapsedTimeChanged();
    // Once at the end of every run that reached started: success, failure or abort.
    void done();
    // Right after done when the run succeeded.
    void doneSuccessfully();
    void enabledChanged();
    // The first error stored between two clearings.
    void errorOccurred(const error::Error &error);
};

// A long operation as a step: started with a context shared by all steps of
// one run, it works without blocking the event loop and reports its end once
// per run. Both the start and the end of a run are posted, so started, done and
// doneSuccessfully never arrive inside the call of start: a caller may connect
// after start and still see every signal of the run.
//
// A step built from a work function ends its run through the done callback it
// is handed; a subclass that overrides doStart stores its result (setError or
// resetError) and calls postFinish.
//
// All operations run in the thread of the step's signals object.
class Executable
{
public:
    using DoneCallback = std::function<void(bool ok)>;
    using WorkFunction = std::function<void(const DoneCallback &done, Executable *step)>;

    Executable();
    explicit Executable(WorkFunction work);
    virtual ~Executable();

    Executable(const Executable &) = delete;
    Executable &operator=(const Executable &) = delete;

    // Begins a run. Without a context one is made by the context factory,
    // which throws "Type does not registered" when its entry is gone. Ignored,
    // without a word, while the step is disabled or holds a context.
    void start(ExecutionContext *context = nullptr);
    // false: an ordinary stop; true: a forced one. The step itself never reads
    // the flag; subclasses define it.
    void abort(bool force);

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    bool isRunning() const { return m_running; }
    bool isAborted() const { return m_aborted; }
    // After a run that ended well, and before any run.
    bool isSuccessful() const;
    bool canContinue() const;

    error::Error error() const { return m_error; }
    // Always stores the error; announces it only when none was set before.
    void setError(const error::Error &error);
    void takeError(const Executable *other);
    // The generic error when failed, otherwise none; announces nothing.
    void resetError(bool failed);

    // Ends the run on a later turn of the event loop.
    void postFinish();

    ExecutableSignals *signals() const { return m_signals; }
    ExecutionContext *context() const { return m_context.data(); }
    // Per-run property bag, replaced at the end of every run.
    QObject *runToken() const { return m_runToken.get(); }
    GenericFactory<ExecutionContext> &contextFactory() { return m_contextFactory; }

    ExecutableWorkTime *workTime() const { return m_workTime.get(); }
    void setWorkTime(ExecutableWorkTime *workTime);
    qint64 elapsedMs() const;
    // Continues the time of a restored job.
    void setElapsedOffset(qint64 ms);
    virtual QString elapsedText() const;

    // Replaces the object through which the start and the end of a run are posted.
    void setPostable(Postable *postable) { m_postable = postable; }

protected:
    virtual void doStart(ExecutionContext *context);
    virtual void doAbort(bool force);
    virtual void onAbort(bool force);

    // The done callback: only the first call of a run counts.
    void finish(bool ok);

private:
    void onStart();
    void onFinish();
    void resetRun();

    ExecutableSignals *m_signals;
    Postable *m_postable;
    bool m_enabled = true;
    bool m_running = false;
    bool m_aborted = false;
    error::Error m_error;
    WorkFunction m_work;
    DoneCallback m_done;
    std::unique_ptr<ExecutableWorkTime> m_workTime;
    std::unique_ptr<QObject> m_runToken;
    QSharedPointer<ExecutionContext> m_context;
    GenericFactory<ExecutionContext> m_contextFactory;
};
