#include "programexecutor.h"

#include "controller/controller.h"
#include "controller/isendqueue.h"
#include "controller/sendqueuecategory.h"
#include "controller/status/cncstatus.h"
#include "controllerexecutioncontext.h"
#include "executoraborter.h"
#include "executorlifecyclehelper.h"
#include "util/programend.h"

#include <QDebug>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

using controller::command::TCommand;

namespace {

const int executorMetaTypes = [] {
    qRegisterMetaType<ProgramExecutor::SPtr>("ProgramExecutor::SPtr");
    return 0;
}();

bool isRefusedForSilence(const controller::command::Command &command)
{
    const error::Error &refusal = command.finalError();
    return refusal.category() == error::SendQueueCategory::instance()
        && refusal.code() == error::SendQueueCategory::ReportsSilent;
}

// The same line once more, never sent yet: its text, its context and what
// those who follow it stored on it (the program line it came from).
TCommand madeAgain(const controller::command::Command &command)
{
    const TCommand again = controller::command::Command::create(command.text(), command.context());
    for (const QByteArray &name : command.dynamicPropertyNames())
        again->setProperty(name.constData(), command.property(name.constData()));
    again->setResponseTimeout(command.responseTimeoutMs());
    return again;
}

} // namespace

ProgramExecutor::ProgramExecutor(const controller::command::CommandContext::Ptr &parent)
    : controller::command::CommandContext(parent)
{
    Q_UNUSED(executorMetaTypes)
    // The posted start and finish of a run keep the executor alive too.
    setPostable(this);
}

ProgramExecutor::~ProgramExecutor() = default;

ProgramExecutor::SPtr ProgramExecutor::selfPointer()
{
    return qSharedPointerCast<ProgramExecutor>(sharedFromThis());
}

void ProgramExecutor::sendNext()
{
    if (m_sendPending)
        return;
    m_sendPending = true;
    // Batched: it follows every answered line, as the queue's refill does.
    postBatchedCall([this] {
        m_sendPending = false;
        doSendNext();
    });
}

bool ProgramExecutor::canSendNext() const
{
    // A current command is not on its way yet: it gives nothing to wait for,
    // whether it lives here or in a context of its own under this one (an
    // identification query the queue refused while a mobile app had
    // control).
    const bool onlyCurrentPending = m_currentCommand && holdsOnly(m_currentCommand.data());
    if (m_sequential && !isEmpty() && !onlyCurrentPending)
        return false;
    if (!canContinue() || m_busy || m_programEndSeen || isFeedingHeld())
        return false;
    return !m_delayTimer || !m_delayTimer->isActive();
}

bool ProgramExecutor::isFeedingHeld() const
{
    return m_runContext && m_runContext->isFeedingHeld();
}

void ProgramExecutor::doSendNext()
{
    if (!canSendNext())
        return;
    m_busy = true;
    const auto notBusy = qScopeGuard([this] { m_busy = false; });

    if (!m_currentCommand)
        m_currentCommand = std::move(m_nextCommand);
    if (!m_currentCommand) {
        TCommand command = nextCommand();
        if (!command || isAborted()) {
            m_currentCommand.reset();
            return;
        }
        m_currentCommand = std::move(command);
        // Followed as soon as it exists: a command the queue refuses with an
        // answer (a line too long for the buffer) must stop the run, not
        // hang it.
        m_lines.push_back(m_currentCommand.data());
        Q_EMIT cmdCreated(m_currentCommand);
    }
    controller::ISendQueue *queue = sendQueue();
    if (!queue || queue->queuedCount(this) > 0)
        return;
    // A refused command stays current. Refused with a reason, it is answered
    // with it on a later turn, which ends the run; refused while the mobile
    // app has control, it is offered again when the application mode
    // changes.
    if (!m_currentCommand || !queue->push(m_currentCommand))
        return;
    checkProgramEnd(m_currentCommand);
    m_currentCommand.reset();
    sendNext();
}

controller::ISendQueue *ProgramExecutor::sendQueue() const
{
    return m_controller ? m_sendQueue : nullptr;
}

bool ProgramExecutor::isLine(const controller::command::Command *command) const
{
    return std::find(m_lines.cbegin(), m_lines.cend(), command) != m_lines.cend();
}

void ProgramExecutor::onCommandSent(const TCommand &command)
{
    if (isLine(command.data()))
        Q_EMIT commandSent(command);
}

void ProgramExecutor::onCommandAnswered(const TCommand &command)
{
    if (!isLine(command.data()))
        return;
    onLineAnswered(command);
    Q_EMIT commandAnswered(command);
}

void ProgramExecutor::onCommandDone(controller::command::Command *command)
{
    const auto line = std::find(m_lines.begin(), m_lines.end(), command);
    if (line == m_lines.end())
        return;
    m_lines.erase(line);
    sendNext();
    Q_EMIT commandDone(command);
}

void ProgramExecutor::onLineAnswered(const TCommand &command)
{
    if (command->isOk())
        return;
    if (command == m_currentCommand)
        m_currentCommand.reset();
    if (error().isSet() || holdAt(command))
        return;
    error::Error failure = controller::command::makeCommandError(command);
    // A final reply other than "ok" fails the run even without a code.
    if (!failure.isSet())
        failure = error::genericError();
    setError(failure);
    // The run goes no further: a line made but not yet sent never will be,
    // and, holding the executor, it would keep the run from ending.
    m_currentCommand.reset();
}

bool ProgramExecutor::holdAt(const TCommand &refused)
{
    if (!m_holdsWhenSilent || !m_runContext || !isRefusedForSilence(*refused))
        return false;
    // Refused twice before its answer came: held once.
    if (isFeedingHeld())
        return true;
    // The refused line goes again first, then the one made after it.
    m_nextCommand = std::move(m_currentCommand);
    m_currentCommand = madeAgain(*refused);
    const TCommand again = m_currentCommand;
    m_lines.push_back(again.data());
    qWarning().noquote() << "[prog]"
                         << "The run holds at" << refused->text()
                         << "refused while the controller's reports are silent";
    Q_EMIT cmdCreated(again);
    m_runContext->holdFeeding(controller::command::makeCommandError(refused));
    return true;
}

void ProgramExecutor::stopFeeding(const error::Error &error)
{
    if (!canContinue())
        return;
    setError(error);
    m_currentCommand.reset();
    m_nextCommand.reset();
    dropCommands(false);
}

void ProgramExecutor::checkProgramEnd(const TCommand &command)
{
    if (!m_programEndSeen && holdsProgramEnd(command->text()))
        m_programEndSeen = true;
}

void ProgramExecutor::onEmpty() { sendNext(); }

ControllerExecutionContext *ProgramExecutor::runContext() const { return m_runContext; }

void ProgramExecutor::setContext(ControllerExecutionContext *context)
{
    m_runContext = context;
    if (context)
        connect(context, &ControllerExecutionContext::feedingResumed, this,
            &ProgramExecutor::sendNext, Qt::UniqueConnection);
    m_sendQueue = nullptr;
    controller::Controller *controller = context ? context->controller() : nullptr;
    m_controller = controller;
    if (!controller)
        return;
    m_sendQueue = controller->sendQueue.object();
    if (controller::CncStatus *status = controller->status.object())
        connect(status, &controller::CncStatus::mpgChanged, this, &ProgramExecutor::sendNext,
            Qt::UniqueConnection);
}

void ProgramExecutor::doStart(ExecutionContext *context)
{
    setContext(qobject_cast<ControllerExecutionContext *>(context));
    sendNext();
}

void ProgramExecutor::delaySending(int ms)
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    // The pending delay keeps the executor, and so its run, alive.
    auto hold = std::make_shared<SPtr>(selfPointer());
    connect(timer.get(), &QTimer::timeout, this, [this, hold] {
        const SPtr self = std::move(*hold);
        sendNext();
    });
    timer->start(ms);
    m_delayTimer = std::move(timer);
}

void ProgramExecutor::dropCommands(bool includingSent)
{
    if (controller::ISendQueue *queue = sendQueue())
        queue->remove(includingSent, this);
}

void ProgramExecutor::setAborter(ExecutorAborter *aborter)
{
    aborter->setParent(this);
    m_aborter = aborter;
}

ExecutorLifecycleHelper *ProgramExecutor::lifecycleHelper()
{
    if (!m_lifecycleHelper)
        m_lifecycleHelper = new ExecutorLifecycleHelper(selfPointer());
    return m_lifecycleHelper;
}

void ProgramExecutor::onAbort(bool force)
{
    // Releases that the abort causes must not delete the executor inside it.
    if (!force)
        post([] {});
    // An aborted executor must never start later, forced or not.
    if (m_lifecycleHelper)
        m_lifecycleHelper->detach();
}

void ProgramExecutor::doAbort(bool force)
{
    if (!force && m_aborter) {
        if (const SPtr self = selfPointer())
            m_aborter->abort(self);
    }
    m_currentCommand.reset();
    m_nextCommand.reset();
    m_delayTimer.reset();
    dropCommands(!force);
}

void ProgramExecutor::release()
{
    if (canContinue() && m_programEndRequired && !m_programEndSeen) {
        qWarning() << "ProgramExecutor::deleterImpl" << this << "Error, program end was not sent";
        resetError(true);
    }
    postFinish();
    // Deleted by a call posted after the finish rather than by deleteLater:
    // deferred deletions may be flushed ahead of posted calls, and the run
    // must report its end before the executor goes.
    post([this] { controller::command::CommandContext::release(); });
}
