/*
 * Drives a run from start to done through two posted calls, onStart and onFinish. The held context
 * marks the step as taken from start until the run ends, while m_running covers just the part
 * between the two posted calls. Work reports through finish, which stores the result and posts the
 * end; an abort of a running step takes the same way out.
 */
#include "executable.h"

#include "executableworktime.h"
#include "executioncontext.h"
#include "textformat.h"

#include <QPointer>

namespace {

const char *const completionMark = "completion_mark";

} // namespace

ExecutableSignals::ExecutableSignals()
    : QObject(nullptr)
    , Postable(this)
{ }

Executable::Executable()
    : m_signals(new ExecutableSignals)
    , m_postable(m_signals)
    , m_runToken(new QObject)
{
    setWorkTime(new ExecutableSimpleWorkTime);
    m_contextFactory.registerType<ExecutionContext, ExecutionContext>();
}

Executable::Executable(WorkFunction work)
    : Executable()
{
    m_work = std::move(work);
    m_done = [this](bool ok) { finish(ok); };
}

Executable::~Executable()
{
    // Listeners of the signals object's destroyed() learn of it while the rest
    // of the step still exists.
    delete m_signals;
}

void Executable::start(ExecutionContext *context)
{
    if (!context)
        context = m_contextFactory.create<ExecutionContext>();
    // Null when nobody owns the context yet. Only then is a new owner made, because two
    // independent owners would each delete it.
    QSharedPointer<ExecutionContext> shared = context->sharedFromThis();
    if (!shared)
        shared = QSharedPointer<ExecutionContext>(context);

    if (m_context || !m_enabled)
        return; // releasing `shared` deletes a context nobody else owns

    m_aborted = false;
    m_error = error::Error();
    m_context = shared;
    // The destructor deletes the signals object, so a null pointer here tells the posted call that
    // the step is gone.
    QPointer<ExecutableSignals> alive(m_signals);
    m_postable->post([this, alive] {
        if (alive)
            onStart();
    });
}

void Executable::onStart()
{
    // After start, abort and start again, two calls are posted: the first begins the run and the
    // second stops at m_running. An abort without a new start leaves m_aborted set, and nothing
    // begins.
    if (m_running || m_aborted || !m_enabled)
        return;
    m_running = true;
    m_workTime->start();
    ExecutionContext *context = m_context.data();
    doStart(context);
    Q_EMIT m_signals->started(context);
}

void Executable::finish(bool ok)
{
    // The mark lives on the run token, which resetRun replaces, so the next run can finish again.
    if (m_runToken->property(completionMark).isValid())
        return;
    m_runToken->setProperty(completionMark, true);
    resetError(!ok);
    postFinish();
}

void Executable::postFinish()
{
    QPointer<ExecutableSignals> alive(m_signals);
    m_postable->post([this, alive] {
        if (alive)
            onFinish();
    });
}

void Executable::onFinish()
{
    if (!m_running)
        return;
    m_workTime->stop();
    m_running = false;
    // Must precede the signals: isSuccessful requires that no context is held, and a listener of
    // done may call start, which ignores a step still holding one.
    resetRun();
    Q_EMIT m_signals->done();
    if (isSuccessful())
        Q_EMIT m_signals->doneSuccessfully();
}

void Executable::resetRun()
{
    m_runToken.reset(new QObject);
    m_context.reset();
}

void Executable::abort(bool force)
{
    if (m_aborted)
        return;
    m_workTime->stop();
    m_aborted = true;
    onAbort(force);
    // The start is still pending or there is no run, so there is nothing to stop; dropping the
    // context frees the step, and no done follows.
    if (!m_running) {
        resetRun();
        return;
    }
    doAbort(force);
}

void Executable::doStart(ExecutionContext *)
{
    if (m_work)
        m_work(m_done, this);
}

void Executable::doAbort(bool)
{
    // Ends the run as failed through the done callback. If the work has already reported, the mark
    // on the token makes this call do nothing.
    if (m_work)
        m_done(false);
}

void Executable::onAbort(bool) { }

void Executable::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT m_signals->enabledChanged();
}

bool Executable::isSuccessful() const
{
    return !m_aborted && !m_error.isSet() && !m_running && !m_context;
}

bool Executable::canContinue() const
{
    if (m_aborted || m_error.isSet())
        return false;
    return m_running;
}

void Executable::setError(const error::Error &error)
{
    const bool hadError = m_error.isSet();
    m_error = error;
    if (!hadError && m_error.isSet())
        Q_EMIT m_signals->errorOccurred(m_error);
}

void Executable::takeError(const Executable *other) { setError(other->error()); }

void Executable::resetError(bool failed)
{
    m_error = failed ? error::genericError() : error::Error();
}

void Executable::setWorkTime(ExecutableWorkTime *workTime)
{
    m_workTime.reset(workTime);
    QObject::connect(
        workTime, &ExecutableWorkTime::tick, m_signals, &ExecutableSignals::workElapsedTimeChanged);
}

qint64 Executable::elapsedMs() const { return m_workTime->elapsed(); }

void Executable::setElapsedOffset(qint64 ms) { m_workTime->setOffset(ms); }

QString Executable::elapsedText() const { return msToTimeText(elapsedMs()); }
