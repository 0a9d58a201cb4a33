#include "mainexecutor.h"

#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/executors/machinestop.h"
#include "controller/freshreport.h"
#include "controller/machineaccount.h"
#include "controller/realtimebytes.h"
#include "controller/sendqueue.h"
#include "controller/sendqueuecategory.h"
#include "controller/status/cncstatus.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programexecutioncontext.h"
#include "gcode/programs/programwithdata.h"
#include "machine/ijogcontroller.h"
#include "machine/jogcmdsender.h"
#include "scripting/macromanager.h"
#include "services/icontrolfunctions.h"
#include "settings/database/toolradiusprovider.h"
#include "settings/records/macroaction.h"
#include "tasks/macroprogram.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"
#include "util/postable.h"

#include <QDebug>
#include <QPointer>
#include <QUuid>

#include <exception>
#include <memory>

namespace {

controller::CncStatus *statusOf(controller::Controller *cnc)
{
    return cnc ? cnc->status.object() : nullptr;
}

controller::SendQueue *queueOf(controller::Controller *cnc)
{
    return cnc ? dynamic_cast<controller::SendQueue *>(cnc->sendQueue.object()) : nullptr;
}

} // namespace

MainExecutor::MainExecutor(TaskListHolder *taskListHolder, ActiveProgramHolder *activeProgramHolder)
    : m_events(new MainExecutorEvents)
    , m_taskListHolder(taskListHolder)
    , m_activeProgramHolder(activeProgramHolder)
    , m_guard(new QObject)
{
    endRunOnLinkLoss();
}

MainExecutor::~MainExecutor()
{
    delete m_guard;
    delete m_events;
}

void MainExecutor::initServices(IControlFunctions *controlFunctions, ScriptVars *scriptVars)
{
    setServices(mainExecutor() ? mainExecutor() : this,
        this->controlFunctions() ? this->controlFunctions() : controlFunctions,
        this->scriptVars() ? this->scriptVars() : scriptVars,
        activeProgramHolder() ? activeProgramHolder() : m_activeProgramHolder,
        taskListHolder() ? taskListHolder() : m_taskListHolder);
    onInitDone();
}

void MainExecutor::onInitDone() { }

// A run the controller did not start itself is not ended by the controller
// when the link goes or the controller resets; its next line would reach the
// new link. It ends here as the controller's own ones do: forced, since the
// machine has stopped by itself.
void MainExecutor::endRunOnLinkLoss()
{
    controller::Controller *cnc = controller();
    if (!cnc)
        return;
    const auto end = [this] {
        if (!isExecuting())
            return;
        qDebug() << "[ev_exec]"
                 << "The link to the controller was lost or reset: the run ends";
        m_current->abort(true);
    };
    connect(cnc->connection.object(), &controller::connection::Connection::closed, this, end);
    connect(cnc, &controller::Controller::reseting, this, end);
    // The held job goes with the hold: resumed by the controller's own
    // button, or dropped by a reset.
    connect(cnc->status.object(), &controller::CncStatus::statusChanged, this, [this, cnc] {
        if (!cnc->status->isHold())
            m_heldAfterStop = false;
    });
    connect(cnc, &controller::Controller::reseting, this, [this] { m_heldAfterStop = false; });
}

void MainExecutor::onRunDone(Executable *executable)
{
    if (controller::SendQueue *queue = queueOf(controller()))
        queue->setRunUnderWay(nullptr);
    const controller::CncStatus *status = statusOf(controller());
    if (!executable->isAborted() || !status || !status->isHold())
        return;
    qWarning() << "[ev_exec]"
               << "The stopped run ended with the controller still holding its job";
    m_heldAfterStop = true;
    Q_EMIT heldAfterStop();
}

bool MainExecutor::isExecuting() const { return m_current && m_current->isRunning(); }

// Attached, with its own start still posted: a second start meanwhile would
// run beside it, out of the executor's sight.
bool MainExecutor::isStarting() const
{
    return m_current && !m_current->isRunning() && m_current->context();
}

bool MainExecutor::isExecutingProgram() const { return isExecuting() && !isMacroRunning(); }

bool MainExecutor::isPaused() const
{
    const controller::CncStatus *status = statusOf(controller());
    return isExecutingProgram() && ((status && status->isHoldOrQueue()) || isRunHeld());
}

ControllerExecutionContext *MainExecutor::runContext() const
{
    return isExecuting() ? qobject_cast<ControllerExecutionContext *>(m_current->context())
                         : nullptr;
}

bool MainExecutor::isRunHeld() const
{
    const ControllerExecutionContext *run = runContext();
    return run && run->isFeedingHeld();
}

bool MainExecutor::isMacroRunning() const
{
    return isExecuting() && dynamic_cast<MacroProgram *>(m_current);
}

bool MainExecutor::canPause() const
{
    const controller::CncStatus *status = statusOf(controller());
    // A run being stopped is never resumed: its job may still be buffered.
    return status && isControllerOnline() && isExecutingProgram() && !m_current->isAborted()
        && !status->isCheck();
}

bool MainExecutor::isMachineReady() const
{
    return controller() && !isExecuting() && MainProviderInheritable::isMachineReady();
}

bool MainExecutor::canToggleMacro() const { return isMachineReady() || isMacroRunning(); }

void MainExecutor::abort()
{
    if (m_current)
        m_current->abort(true);
}

void MainExecutor::stop(bool restoreOnAbort)
{
    if (!m_current || m_current->isAborted())
        return;
    if (isExecutingProgram())
        Q_EMIT setRestoreOnAbort(restoreOnAbort);
    m_current->abort(false);
}

void MainExecutor::stopForExit(const std::function<void()> &stopped)
{
    controller::Controller *cnc = controller();
    auto *queue = cnc ? dynamic_cast<controller::SendQueue *>(cnc->sendQueue.object()) : nullptr;
    const bool running = isExecuting() || isStarting();
    controller::connection::Connection *link = cnc ? cnc->connection.object() : nullptr;
    // Read before the queue is cleared, which takes the jog lines and the
    // moves in flight with it. A machine that the pendant or the mobile app
    // drives is theirs to stop.
    const IControlFunctions *control = controlFunctions();
    IJogController *jog = control ? control->jogController() : nullptr;
    const controller::CncStatus *status = statusOf(cnc);
    const bool inControl = cnc && cnc->isOnlineWithoutMpg();
    const bool jogging
        = inControl && !running && jog && (jog->isJogging() || (status && status->isJog()));
    const bool busy = inControl && (jogging || controller::MachineAccount(cnc).needsStop());
    // The jog lines in the controller's hands stay followed until the stop
    // ends: one answered after the cancel is planned to its old target, and
    // only its answer, reaching the jog context, brings the cancel again.
    QVector<controller::command::TCommand> jogLinesOut;
    const auto *jogSender = dynamic_cast<const JogCmdSender *>(jog);
    if (queue && jogSender) {
        for (const controller::command::TCommand &command : queue->sentCommands()) {
            if (command->context() == jogSender->jogContext())
                jogLinesOut.append(command);
        }
    }
    // First of all: no line of the job may follow the stop. Once the link is
    // closed its own hold keeps the queue until a new link opens; a closed
    // one holds it already.
    if (queue && link && link->isOpen()) {
        queue->setBlocked(true, true, controller::SendQueue::ExitBlock);
        auto closed = std::make_shared<QMetaObject::Connection>();
        *closed = connect(link, &controller::connection::Connection::closed, this, [queue, closed] {
            QObject::disconnect(*closed);
            queue->setBlocked(false, false, controller::SendQueue::ExitBlock);
        });
    }
    if (m_current) {
        qDebug() << "[ev_exec]"
                 << "The station leaves: the run ends";
        m_current->abort(true);
    }
    std::function<void()> cancelJog;
    if (jogging)
        cancelJog = [jog] { jog->stop(); };
    const auto stopNow = [this, cnc, stopped, jogLinesOut, cancelJog] {
        controller::stopMachine(
            cnc, this, [] { return true; },
            [stopped, jogLinesOut]() mutable {
                jogLinesOut.clear();
                stopped();
            },
            cancelJog);
    };
    if (running || busy) {
        if (!running)
            qDebug() << "[ev_exec]"
                     << "The station leaves while the machine moves or its tool works: it is "
                        "stopped";
        stopNow();
        return;
    }
    if (!inControl) {
        stopped();
        return;
    }
    // The last report is older than the decision: the machine may have
    // started since (another sender's line) without a word. Only a report
    // asked for now may say it rests; without one it is stopped.
    controller::whenFreshReport(cnc, this, [cnc, stopped, stopNow](bool reported) {
        if (reported && !controller::MachineAccount(cnc).needsStop()) {
            stopped();
            return;
        }
        qDebug() << "[ev_exec]"
                 << (reported ? "The station leaves while the machine moves or its tool works: "
                                "it is stopped"
                              : "The station leaves with no fresh report of the machine: it is "
                                "stopped");
        stopNow();
    });
}

void MainExecutor::pauseOrResume()
{
    // A run held in check mode resumes as any other; only its pause has no
    // meaning there.
    if (isExecutingProgram() && isRunHeld()) {
        resumeHeldRun();
        return;
    }
    if (!canPause())
        return;
    const bool held = statusOf(controller())->isHoldOrQueue();
    connection()->writeByte(
        held ? controller::realtime::cycleStart : controller::realtime::feedHold);
}

bool MainExecutor::canResumeHeldRun() const
{
    const controller::CncStatus *status = statusOf(controller());
    return isRunHeld() && !m_current->isAborted() && isControllerOnline() && m_reportedAfterHold
        && status && !status->isSilent() && !status->isHold1();
}

void MainExecutor::watchReportsAfterHold()
{
    // GRBL ignores a cycle start while its hold still brakes, and a report
    // asked for before the hold still shows the motion: a resume on it would
    // feed a machine that then stands in its hold for good. So does the
    // first report asked for after it, where the poll and the hold reach
    // GRBL in one turn of its main loop: it answers the poll first. GRBL
    // takes a hold in a run and at rest alike, so only a report of the hold
    // (or of the door's) shows it taken. In check mode GRBL moves nothing and
    // ignores the hold: a report of it checking shows the run may go on.
    m_reportedAfterHold = false;
    QObject::disconnect(m_reportsAfterHold);
    controller::CncStatus *status = statusOf(controller());
    if (!status)
        return;
    const quint64 pollsAtHold = status->pollCount();
    m_reportsAfterHold
        = connect(status, &controller::CncStatus::reported, m_guard, [this, status, pollsAtHold] {
              if (status->pollCount() <= pollsAtHold
                  || !(status->isHold() || status->isDoor() || status->isCheck()))
                  return;
              m_reportedAfterHold = true;
              QObject::disconnect(m_reportsAfterHold);
          });
}

void MainExecutor::resumeHeldRun()
{
    if (!canResumeHeldRun()) {
        qWarning()
            << "[ev_exec]"
            << "The held job is not resumed: no fresh report yet, or the machine still brakes";
        return;
    }
    qInfo() << "[ev_exec]"
            << "The held job is resumed from its refused line";
    runContext()->resumeFeeding();
    if (statusOf(controller())->isHoldOrQueue())
        connection()->writeByte(controller::realtime::cycleStart);
}

void MainExecutor::startOrContinue()
{
    // A stopped run lasts until its stop has ended: then a start may go.
    if (isExecuting() && m_current->isAborted())
        refuseStart(
            error::SendQueueCategory::make(error::SendQueueCategory::StopUnderWay).message());
    else if (isExecuting())
        pauseOrResume();
    else if (m_heldAfterStop)
        Q_EMIT heldAfterStop();
    else if (controller() && isControllerOnline())
        start(nullptr);
}

Executable *MainExecutor::defaultExecutable() const
{
    const bool probing = m_activeProgramHolder && m_activeProgramHolder->isProbeProgramActive();
    const ProgramTaskList *list = m_taskListHolder ? m_taskListHolder->taskList() : nullptr;
    if (!probing && list && list->hasEnabledTasks())
        return list->executable();
    ProgramWithData *program
        = m_activeProgramHolder ? m_activeProgramHolder->activeProgram() : nullptr;
    if (program && program->hasLoadedLines())
        return program;
    return nullptr;
}

void MainExecutor::start(Executable *executable)
{
    if (!executable)
        executable = defaultExecutable();
    if (!executable)
        return;
    // The executable may go before the posted step runs.
    const QPointer<ExecutableSignals> alive(executable->signals());
    postToThread(this, [this, executable, alive] {
        if (!alive || !controller() || !isControllerOnline() || isExecuting() || isStarting())
            return;
        // Its first lines would be refused, or meet the stop's reset.
        if (controller::isStopUnderWay(controller())) {
            refuseStart(
                error::SendQueueCategory::make(error::SendQueueCategory::StopUnderWay).message());
            return;
        }
        // Now or never: a start kept for later would fire whenever the
        // machine happens to come to rest.
        if (const QString reason = notAtRestReason(); !reason.isEmpty()) {
            refuseStart(reason);
            return;
        }
        attach(executable, true);
    });
}

void MainExecutor::refuseStart(const QString &reason)
{
    qWarning().noquote() << "[ev_exec]"
                         << "Not started:" << reason;
    Q_EMIT startRefused(reason);
}

QString MainExecutor::notAtRestReason() const
{
    controller::Controller *cnc = controller();
    const controller::CncStatus *status = statusOf(cnc);
    const controller::SendQueue *queue = queueOf(cnc);
    if (!status || !queue)
        return {};
    const controller::MachineAccount account(status, queue);
    if (const error::Error unknown = account.unknownStateReason(); unknown.isSet())
        return unknown.message();
    if (account.isHoming())
        return tr("The machine is homing: a job starts once the homing cycle has ended.");
    if (!status->isIdleAlarmOrCheck())
        return tr("The machine is %1: a job starts only when it rests in Idle, Alarm or Check. "
                  "Resume or reset it first.")
            .arg(status->statusName());
    return {};
}

void MainExecutor::attach(Executable *executable, bool reportWork)
{
    if (m_current)
        QObject::disconnect(m_current->signals(), nullptr, m_guard, nullptr);
    m_current = executable;
    if (!executable)
        return;
    ExecutableSignals *signalsObject = executable->signals();
    connect(signalsObject, &ExecutableSignals::started, m_guard,
        [this, executable] { Q_EMIT m_events->executionStarted(executable); });
    connect(signalsObject, &ExecutableSignals::done, m_guard, [this, executable] {
        onRunDone(executable);
        Q_EMIT m_events->executionDone(executable);
    });
    if (reportWork) {
        connect(signalsObject, &ExecutableSignals::doneSuccessfully, m_guard,
            [this, executable] { Q_EMIT showWorkReport(executable); });
    }
    connect(signalsObject, &QObject::destroyed, m_guard, [this, executable] {
        if (m_current == executable)
            m_current = nullptr;
    });
    ProgramExecutionContext *context = makeContext();
    // Its lines are one sequence: a homing cycle from elsewhere neither
    // waits behind them nor runs in their midst.
    if (controller::SendQueue *queue = queueOf(controller()))
        queue->setRunUnderWay(context);
    // A held run holds the machine too: what the controller has of the job
    // waits with the refused line.
    connect(context, &ControllerExecutionContext::feedingHeld, m_guard,
        [this](const error::Error &refusal) {
            const controller::CncStatus *status = statusOf(controller());
            controller::connection::Connection *link = connection();
            if (link && !(status && status->isCheck()))
                link->writeByte(controller::realtime::feedHold);
            watchReportsAfterHold();
            Q_EMIT runHeld(refusal);
        });
    connect(context, &ControllerExecutionContext::feedingResumed, m_guard,
        [this] { Q_EMIT runResumed(); });
    try {
        executable->start(context);
    } catch (const std::exception &e) {
        // Reached from posted calls and slots: nothing may escape.
        qCritical() << "[ev_exec]"
                    << "Run not started:" << e.what();
    }
}

void MainExecutor::runMacro(int index)
{
    MacroManager *macros = macroManager();
    if (!macros || !isMachineReady())
        return;
    runMacroProgram(macros->selectableMacroAt(index));
}

void MainExecutor::runMacro(const QString &id)
{
    if (MacroManager *macros = macroManager())
        runMacroProgram(macros->macroById(id));
}

void MainExecutor::runMacro(const QUuid &uuid) { runMacro(uuid.toString()); }

void MainExecutor::runMacroProgram(Macro *macro)
{
    if (!macro)
        return;
    const QString id = macro->id().toString();
    auto *program = new MacroProgram;
    program->deleteWhenDone();
    program->setMacroId(id);
    attach(program, false);
    ExecutableSignals *signalsObject = program->signals();
    connect(signalsObject, &ExecutableSignals::started, m_guard,
        [this, id] { Q_EMIT m_events->macroStarted(id); });
    connect(signalsObject, &ExecutableSignals::done, m_guard,
        [this, id] { Q_EMIT m_events->macroDone(id); });
}

void MainExecutor::stopMacro()
{
    if (!isMacroRunning())
        return;
    m_current->abort(true);
    // What the macro left queued or in the controller's hands goes with it.
    controller::Controller *cnc = controller();
    if (controller::ISendQueue *queue = cnc ? cnc->sendQueue.object() : nullptr)
        queue->remove(true, nullptr);
    controller::stopMachine(
        cnc, this, [] { return true; }, [] {});
}

void MainExecutor::toggleMacro(int index)
{
    if (isMacroRunning())
        stopMacro();
    else
        runMacro(index);
}

ProgramExecutionContext *MainExecutor::makeContext()
{
    auto *context = new ProgramExecutionContext(controller());
    auto *radii = new DBToolRadiusProvider(context);
    context->setEntry<MainSettings>(mainSettings());
    context->setEntry<ScriptVars>(scriptVars());
    context->setEntry<IMainExecutor>(this);
    context->setEntry<TaskListHolder>(taskListHolder());
    context->setEntry<IToolRadiusProvider>(radii);
    return context;
}
