/*
 * Feeds program lines while letting binders replace a line by a nested executor. processLine()
 * asks the binders and, on a match, wires the nested executor's signals to this one and starts it.
 * canSendNext() then holds further lines back until onBoundExecutorDone() ends the wait and calls
 * sendNext().
 */
#include "bindableexecutor.h"

#include "util/gcodetext.h"

BindableExecutor::Binder::Binder(BindableExecutor *executor)
    : m_executor(executor)
{ }

BindableExecutor::Binder::~Binder() = default;

void BindableExecutor::Binder::setContext(ControllerExecutionContext *) { }

controller::command::CommandContext::Ptr BindableExecutor::Binder::executor() const
{
    // Needs the executor to be held by a shared pointer already, so a binder cannot use it while
    // the executor's constructor is still running.
    return m_executor->sharedFromThis();
}

void BindableExecutor::Binder::setError(const error::Error &error) { m_executor->setError(error); }

BindableExecutor::BindableExecutor(const controller::command::CommandContext::Ptr &parent)
    : StringExecutor(parent)
{ }

BindableExecutor::~BindableExecutor() = default;

void BindableExecutor::addBinder(Binder *binder) { m_binders.emplace_back(binder); }

void BindableExecutor::setContext(ControllerExecutionContext *context)
{
    StringExecutor::setContext(context);
    for (const auto &binder : m_binders)
        binder->setContext(context);
}

void BindableExecutor::doAbort(bool force)
{
    StringExecutor::doAbort(force);
    if (const ProgramExecutor::SPtr bound = boundExecutor())
        bound->abort(force);
}

bool BindableExecutor::canSendNext() const
{
    // Both checks are needed: the weak pointer may be empty before the end was handled, and the
    // flag covers that gap.
    return StringExecutor::canSendNext() && !m_waitingForBound && !boundExecutor();
}

QString BindableExecutor::processLine(const QString &line)
{
    QString text = line;
    stripGcodeComments(text);
    if (text.isEmpty())
        return text;

    ProgramExecutor::SPtr nested;
    // The first binder that returns an executor wins; later ones are not asked, so the order of
    // addBinder() matters.
    for (const auto &binder : m_binders) {
        nested = binder->bindExecutor(text);
        if (nested)
            break;
    }
    if (!nested)
        return text;

    // The wait is set up and the signals are connected before start(), so a nested executor that
    // finishes inside start() still ends the wait.
    m_boundExecutor = nested;
    m_waitingForBound = true;
    ProgramExecutor *raw = nested.data();
    m_waitedFor = raw;
    connect(raw, &ProgramExecutor::cmdCreated, this, &ProgramExecutor::cmdCreated);
    connect(raw, &ProgramExecutor::commandSent, this, &ProgramExecutor::commandSent);
    connect(raw, &ProgramExecutor::commandAnswered, this, &ProgramExecutor::commandAnswered);
    connect(raw, &ProgramExecutor::commandDone, this, &ProgramExecutor::commandDone);
    connect(
        raw->signals(), &ExecutableSignals::errorOccurred, this, [this, raw] { takeError(raw); });
    connect(raw->signals(), &ExecutableSignals::done, this,
        [this, raw] { onBoundExecutorDone(raw, raw->isProgramEndSeen()); });
    // A nested executor that never ran reports no end; its going must
    // still let this one go on.
    connect(raw->signals(), &QObject::destroyed, this,
        [this, raw] { onBoundExecutorDone(raw, false); });
    nested->start(context());
    Q_EMIT cmdReplaced(nested);
    return QString();
}

void BindableExecutor::onBoundExecutorDone(const ProgramExecutor *bound, bool programEndSeen)
{
    // Both done and destroyed lead here, so a second call for the same executor must do nothing.
    // The pointer is only compared, never dereferenced, because the object may be gone.
    if (!m_waitingForBound || bound != m_waitedFor)
        return;
    m_waitedFor = nullptr;
    if (programEndSeen)
        setProgramEndSeen(true);
    // Flag and weak pointer are cleared before sendNext(): the nested executor may still be alive
    // while it reports its end, and canSendNext() would then refuse the next line.
    m_waitingForBound = false;
    m_boundExecutor.clear();
    sendNext();
}

namespace error {

const CommandCheckCategory *CommandCheckCategory::instance()
{
    static const CommandCheckCategory category;
    return &category;
}

QString CommandCheckCategory::message(const Error &error) const
{
    return error.code() == BadRepeatCount ? tr("Bad subroutine repeat count") : tr("Error");
}

Error commandCheckError(int code) { return Error(code, CommandCheckCategory::instance()); }

} // namespace error
