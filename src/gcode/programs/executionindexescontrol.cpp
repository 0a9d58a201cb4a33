#include "executionindexescontrol.h"

#include "controller/controller.h"
#include "controller/executors/bindableexecutor.h"
#include "controller/executors/controllerexecutioncontext.h"
#include "controller/isendqueue.h"
#include "programcommand.h"
#include "programexecutionstate.h"

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QVarLengthArray>
#include <QVector>

#include <atomic>

using controller::command::Command;
using controller::command::TCommand;

namespace {

std::atomic<int> nextControlId { 0 };

} // namespace

class ExecutionIndexesControl::Impl : public QObject
{
public:
    Impl(StringExecutor *executor, ProgramExecutionState *state)
        : id(nextControlId++)
        , executor(executor)
        , m_state(state)
        , m_stateAlive(state ? state->executionStateEvents() : nullptr)
    { }

    // The state goes with its program, which may go before the executor
    // that the link keeps running: then nothing moves any more.
    ProgramExecutionState *state() const { return m_stateAlive ? m_state : nullptr; }
    // The line the provider handed out last: the one being turned into a
    // command now.
    int currentLine() const
    {
        const ProgramExecutionState *s = state();
        return s ? s->nextCommandIndex() - 1 : -1;
    }

    void onStarted();
    void onCommandCreated(const TCommand &command);
    void tag(Command *command, int line);
    void onSent(const Command *command);
    void onAnswered(const Command *command);
    void onDone(const Command *command);
    void onActiveCommandChanged(const controller::ISendQueue *queue);
    void sweepDone(int runLine);
    void addCandidate(int line);
    void cutAtError(int line);
    void onReplaced(const QSharedPointer<ProgramExecutor> &nested);
    void onFinished();
    void markDone(const int *first, const int *last);

    const int id;
    StringExecutor *const executor;
    QVector<int> m_doneCmdCandidates;
    // The line of each of the executor's own commands until it is released.
    QHash<const Command *, int> m_lines;

private:
    ProgramExecutionState *const m_state;
    QPointer<QObject> m_stateAlive;
};

void ExecutionIndexesControl::Impl::onStarted()
{
    auto *context = qobject_cast<ControllerExecutionContext *>(executor->context());
    controller::Controller *controller = context ? context->controller() : nullptr;
    controller::ISendQueue *queue = controller ? controller->sendQueue.object() : nullptr;
    if (!queue)
        return;
    connect(queue->events(), &controller::QueueEvents::activeCommandChanged, this,
        [this, queue] { onActiveCommandChanged(queue); });
}

void ExecutionIndexesControl::Impl::onCommandCreated(const TCommand &command)
{
    // Commands of nested executors come through here too; onReplaced tags them.
    if (command->context().data() != executor)
        return;
    const int line = currentLine();
    tag(command.data(), line);
    m_lines.insert(command.data(), line);
}

void ExecutionIndexesControl::Impl::tag(Command *command, int line)
{
    ProgramCommand::tag(command, id, line);
}

void ExecutionIndexesControl::Impl::onSent(const Command *command)
{
    const auto line = m_lines.constFind(command);
    if (line != m_lines.cend())
        addCandidate(*line);
}

void ExecutionIndexesControl::Impl::onAnswered(const Command *command)
{
    const auto line = m_lines.constFind(command);
    if (line == m_lines.cend())
        return;
    if (ProgramExecutionState *s = state())
        s->setResponseCommandIndex(*line);
}

void ExecutionIndexesControl::Impl::onDone(const Command *command)
{
    const auto line = m_lines.find(command);
    if (line == m_lines.end())
        return;
    const int index = *line;
    m_lines.erase(line);
    if (command->isError())
        cutAtError(index);
}

void ExecutionIndexesControl::Impl::onActiveCommandChanged(const controller::ISendQueue *queue)
{
    const ProgramCommand record = ProgramCommand::fromProperties(queue->activeCommandProperties());
    if (record.ownerId() != id || record.lineIndex() == -1)
        return;
    ProgramExecutionState *s = state();
    if (!s)
        return;
    s->setRunCommandIndex(record.lineIndex());
    sweepDone(record.lineIndex());
}

void ExecutionIndexesControl::Impl::sweepDone(int runLine)
{
    const int position = m_doneCmdCandidates.indexOf(runLine);
    if (position <= 0)
        return;
    // Taken out before anyone hears of them: a listener may end the run.
    // Mostly one line, so the copy stays on the stack.
    const QVarLengthArray<int, 16> done(
        m_doneCmdCandidates.cbegin(), m_doneCmdCandidates.cbegin() + position);
    m_doneCmdCandidates.remove(0, position);
    markDone(done.cbegin(), done.cend());
}

void ExecutionIndexesControl::Impl::markDone(const int *first, const int *last)
{
    for (; first != last; ++first) {
        ProgramExecutionState *s = state();
        if (!s)
            return;
        s->setDoneCommandIndex(*first);
    }
}

void ExecutionIndexesControl::Impl::addCandidate(int line)
{
    m_doneCmdCandidates.append(line);
    if (m_doneCmdCandidates.size() <= maxCandidates)
        return;
    m_doneCmdCandidates.removeFirst();
    qWarning() << "[eic]"
               << "m_doneCmdCandidates overflow" << line;
}

void ExecutionIndexesControl::Impl::cutAtError(int line)
{
    // A failed line and everything sent after it never count as done.
    const int position = m_doneCmdCandidates.indexOf(line);
    if (position >= 0)
        m_doneCmdCandidates.resize(position);
}

void ExecutionIndexesControl::Impl::onReplaced(const QSharedPointer<ProgramExecutor> &nested)
{
    const int line = currentLine();
    if (ProgramExecutionState *s = state())
        s->setResponseCommandIndex(line);
    if (!nested)
        return;
    // Every command of the nested run stands for the replaced line.
    connect(nested.data(), &ProgramExecutor::cmdCreated, this,
        [this, line](const TCommand &command) { tag(command.data(), line); });
    connect(
        nested->signals(), &ExecutableSignals::done, this, [this, line] { addCandidate(line); });
}

void ExecutionIndexesControl::Impl::onFinished()
{
    ProgramExecutionState *s = state();
    if (!s)
        return;
    s->setFinished(true);
    sweepDone(s->runCommandIndex());
    if (executor->isAborted())
        return;
    const QVector<int> rest = std::exchange(m_doneCmdCandidates, {});
    markDone(rest.cbegin(), rest.cend());
}

ExecutionIndexesControl::ExecutionIndexesControl(
    const QSharedPointer<StringExecutor> &executor, ProgramExecutionState *state)
    : QObject(executor.data())
    , d(new Impl(executor.data(), state))
{
    if (state && state->isFinished())
        state->resetIndexes();
    StringExecutor *e = executor.data();
    connect(e->signals(), &ExecutableSignals::started, d, [this] { d->onStarted(); });
    connect(e->signals(), &ExecutableSignals::done, d, [this] { d->onFinished(); });
    d->m_doneCmdCandidates.clear();
    connect(e, &ProgramExecutor::cmdCreated, d,
        [this](const TCommand &command) { d->onCommandCreated(command); });
    connect(e, &ProgramExecutor::commandSent, d,
        [this](const TCommand &command) { d->onSent(command.data()); });
    connect(e, &ProgramExecutor::commandAnswered, d,
        [this](const TCommand &command) { d->onAnswered(command.data()); });
    connect(e, &ProgramExecutor::commandDone, d,
        [this](const Command *command) { d->onDone(command); });
    if (auto *bindable = qobject_cast<BindableExecutor *>(e))
        connect(bindable, &BindableExecutor::cmdReplaced, d,
            [this](const ProgramExecutor::SPtr &nested) { d->onReplaced(nested); });
}

ExecutionIndexesControl::~ExecutionIndexesControl() { delete d; }
