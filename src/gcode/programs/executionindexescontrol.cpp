#include "executionindexescontrol.h"

#include "controller/commandcategory.h"
#include "controller/controller.h"
#include "controller/executors/bindableexecutor.h"
#include "controller/executors/controllerexecutioncontext.h"
#include "controller/isendqueue.h"
#include "controller/status/cncstatus.h"
#include "programcommand.h"
#include "programexecutionstate.h"
#include "util/gcodetext.h"

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QVarLengthArray>
#include <QVector>

#include <algorithm>
#include <atomic>

using controller::command::Command;
using controller::command::TCommand;

namespace {

std::atomic<int> nextControlId { 0 };

bool isAxisOrArcLetter(QChar c)
{
    switch (c.unicode()) {
    case 'X':
    case 'Y':
    case 'Z':
    case 'A':
    case 'B':
    case 'C':
    case 'I':
    case 'J':
    case 'K':
        return true;
    default:
        return false;
    }
}

// Whether the controller gives the line at least one planner block: it names
// an axis or an arc offset and sets no offset with them. Judged on the
// upper-cased text the station sent, for every streamed line.
bool takesPlannerBlock(const QString &sent)
{
    QString stripped;
    const QString *text = &sent;
    if (sent.contains(QLatin1Char('(')) || sent.contains(QLatin1Char(';'))) {
        stripped = sent;
        stripGcodeComments(stripped);
        text = &stripped;
    }
    bool axis = false;
    const int size = text->size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text->at(i);
        if (isAxisOrArcLetter(c)) {
            axis = true;
        } else if (c == QLatin1Char('G')) {
            // G10, G92 and G43.1 take axis words as values, not as a move.
            const QStringView word = QStringView(*text).mid(i + 1, 4);
            if (word.startsWith(QLatin1String("10")) || word.startsWith(QLatin1String("92"))
                || word.startsWith(QLatin1String("43.1")))
                return false;
        }
    }
    return axis;
}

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

    // A line sent (or a nested run ended) and not yet known to be done.
    struct Candidate
    {
        int line;
        bool answered;
        bool takesBlock;
    };

    void onStarted();
    void onCommandCreated(const TCommand &command);
    void tag(Command *command, int line);
    void onSent(const Command *command);
    void onAnswered(const Command *command);
    void onDone(const Command *command);
    void onActiveCommandChanged(const controller::ISendQueue *queue);
    void onReported();
    // Answers and reports of the controller mark lines done: the controller
    // reports no running line, and the run was not cut short.
    bool settlesByAnswers() const { return !m_runReported && !executor->isAborted(); }
    bool stoppedByAlarm() const;
    void sweepDone(int runLine);
    void settleAnsweredBeyondPlanner();
    void settleBefore(int position);
    void addCandidate(const Candidate &candidate);
    void countAnswered();
    void cutAtError(int line);
    void onReplaced(const QSharedPointer<ProgramExecutor> &nested);
    void onFinished();
    void markDone(const int *first, const int *last);

    const int id;
    StringExecutor *const executor;
    QVector<Candidate> m_doneCmdCandidates;
    // The leading candidates answered "ok".
    int m_answered = 0;
    // The controller reported one of this run's lines running: from then on
    // the reports alone decide what is done.
    bool m_runReported = false;
    bool m_overflowLogged = false;
    // The line of each of the executor's own commands until it is released.
    QHash<const Command *, int> m_lines;
    QPointer<controller::CncStatus> m_status;
    controller::ISendQueue *m_queue = nullptr;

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
    m_queue = queue;
    connect(queue->events(), &controller::QueueEvents::activeCommandChanged, this,
        [this, queue] { onActiveCommandChanged(queue); });
    m_status = controller->status.object();
    if (m_status)
        connect(m_status, &controller::CncStatus::reported, this, [this] { onReported(); });
}

void ExecutionIndexesControl::Impl::onCommandCreated(const TCommand &command)
{
    // Commands of nested executors come through here too; onReplaced tags them.
    if (command->context().data() != executor)
        return;
    // A line made again after a hold is still the line it was made for,
    // though the program has moved on past it.
    const ProgramCommand made = ProgramCommand::fromCommand(command.data());
    const int line
        = made.ownerId() == id && made.lineIndex() >= 0 ? made.lineIndex() : currentLine();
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
        addCandidate({ *line, false, takesPlannerBlock(command->text()) });
}

void ExecutionIndexesControl::Impl::onAnswered(const Command *command)
{
    const auto line = m_lines.constFind(command);
    if (line == m_lines.cend())
        return;
    if (ProgramExecutionState *s = state())
        s->setResponseCommandIndex(*line);
    if (!command->isOk())
        return;
    // Answers come in the order the lines went out.
    for (int i = m_answered; i < m_doneCmdCandidates.size(); ++i) {
        Candidate &candidate = m_doneCmdCandidates[i];
        if (candidate.line == *line && !candidate.answered) {
            candidate.answered = true;
            break;
        }
    }
    countAnswered();
    if (!settlesByAnswers())
        return;
    // A controller checking lines moves nothing: an answered line is done.
    if (m_status && m_status->isCheck())
        settleBefore(m_answered);
    else
        settleAnsweredBeyondPlanner();
}

void ExecutionIndexesControl::Impl::countAnswered()
{
    while (m_answered < m_doneCmdCandidates.size() && m_doneCmdCandidates.at(m_answered).answered)
        ++m_answered;
}

void ExecutionIndexesControl::Impl::settleAnsweredBeyondPlanner()
{
    // The controller answers a move once its planner holds it, and its
    // planner holds at most this many blocks, each move at least one: a line
    // with more answered moves after it than that has left the planner.
    const int plannerBlocks = m_status ? m_status->maxPlannerBlocksCount() : 0;
    if (plannerBlocks <= 0)
        return;
    int movesAfter = 0;
    for (int i = m_answered - 1; i >= 0; --i) {
        if (!m_doneCmdCandidates.at(i).takesBlock)
            continue;
        if (++movesAfter > plannerBlocks) {
            // The line i itself may still be finishing its last steps.
            settleBefore(i);
            return;
        }
    }
}

void ExecutionIndexesControl::Impl::onReported()
{
    if (!settlesByAnswers() || m_answered == 0 || !m_status)
        return;
    // At rest with nothing on its way, the controller has carried out every
    // line it answered: a report that came after the answers says so.
    const bool atRest = m_status->isIdle() && m_queue && m_queue->sentCount() == 0;
    if (atRest || m_status->isCheck())
        settleBefore(m_answered);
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
    m_runReported = true;
    s->setRunCommandIndex(record.lineIndex());
    sweepDone(record.lineIndex());
}

void ExecutionIndexesControl::Impl::sweepDone(int runLine)
{
    const auto found = std::find_if(m_doneCmdCandidates.cbegin(), m_doneCmdCandidates.cend(),
        [runLine](const Candidate &candidate) { return candidate.line == runLine; });
    if (found != m_doneCmdCandidates.cend())
        settleBefore(int(found - m_doneCmdCandidates.cbegin()));
}

void ExecutionIndexesControl::Impl::settleBefore(int position)
{
    if (position <= 0)
        return;
    // Taken out before anyone hears of them: a listener may end the run.
    // Mostly a few lines, so the copy stays on the stack.
    QVarLengthArray<int, 32> done;
    for (int i = 0; i < position; ++i)
        done.append(m_doneCmdCandidates.at(i).line);
    m_doneCmdCandidates.remove(0, position);
    m_answered = qMax(0, m_answered - position);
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

void ExecutionIndexesControl::Impl::addCandidate(const Candidate &candidate)
{
    m_doneCmdCandidates.append(candidate);
    countAnswered();
    if (m_doneCmdCandidates.size() <= maxCandidates)
        return;
    m_doneCmdCandidates.removeFirst();
    m_answered = qMax(0, m_answered - 1);
    if (m_overflowLogged)
        return;
    m_overflowLogged = true;
    qWarning() << "[eic]"
               << "m_doneCmdCandidates overflow" << candidate.line;
}

void ExecutionIndexesControl::Impl::cutAtError(int line)
{
    // A failed line and everything sent after it never count as done.
    const auto found = std::find_if(m_doneCmdCandidates.cbegin(), m_doneCmdCandidates.cend(),
        [line](const Candidate &candidate) { return candidate.line == line; });
    if (found == m_doneCmdCandidates.cend())
        return;
    m_doneCmdCandidates.resize(int(found - m_doneCmdCandidates.cbegin()));
    m_answered = qMin(m_answered, m_doneCmdCandidates.size());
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
    // Its commands were all answered when it ended.
    connect(nested->signals(), &ExecutableSignals::done, this, [this, line] {
        addCandidate({ line, true, false });
    });
}

bool ExecutionIndexesControl::Impl::stoppedByAlarm() const
{
    const error::Error &failure = executor->error();
    return failure.categoryId() == typeId<error::CommandCategory>()
        && error::CommandCategory::type(failure) == error::CommandCategory::AlarmReply;
}

void ExecutionIndexesControl::Impl::onFinished()
{
    ProgramExecutionState *s = state();
    if (!s)
        return;
    s->setFinished(true);
    sweepDone(s->runCommandIndex());
    // An abort or an alarm stopped the machine: what its planner held was
    // thrown away, not carried out.
    if (executor->isAborted() || stoppedByAlarm())
        return;
    settleBefore(m_doneCmdCandidates.size());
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
