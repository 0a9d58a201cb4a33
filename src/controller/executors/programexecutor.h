#pragma once

#include "controller/command/command.h"
#include "controller/command/commandcontext.h"
#include "util/executable.h"

#include <QPointer>
#include <QSharedPointer>

#include <memory>
#include <vector>

class ControllerExecutionContext;
class ExecutorAborter;
class ExecutorLifecycleHelper;
class QTimer;

namespace controller {
class Controller;
class ISendQueue;
} // namespace controller

// Feeds program lines to the controller's send queue one at a time, as a
// step. It is the context of every command it makes, and each command holds
// it until the command is answered and released; the run ends when the last
// strong reference goes, that is when every line has been fed and answered
// and the owner has let go. At most one of its commands waits unwritten in
// the queue, so the queue's byte counting alone decides what is on the wire.
//
// Always created by SharedPtrDelayedDelete::makeShared. GUI thread only.
class ProgramExecutor : public controller::command::CommandContext, public Executable
{
    Q_OBJECT
public:
    using SPtr = QSharedPointer<ProgramExecutor>;

    explicit ProgramExecutor(const controller::command::CommandContext::Ptr &parent = {});
    ~ProgramExecutor() override;

    // One feeding step on a later turn of the event loop; steps asked for
    // while one is pending are that one.
    void sendNext();
    void doSendNext();
    // No line is fed for ms; a second call replaces the first.
    void delaySending(int ms);
    void dropCommands(bool includingSent);
    // Feed a line only when every earlier one has been answered.
    void setSequential(bool sequential) { m_sequential = sequential; }
    // A run without M2 or M30 then fails.
    void requireProgramEnd() { m_programEndRequired = true; }
    // A line the send queue refuses while the controller's reports are
    // silent then holds the run at that line instead of failing it (see
    // ControllerExecutionContext::holdFeeding): once the run is resumed,
    // that line goes again, then the lines after it, each once and in order.
    void holdWhenReportsSilent() { m_holdsWhenSilent = true; }
    // The run waits at a refused line for the operator.
    bool isFeedingHeld() const;
    // Runs the controller-side stop when the run is aborted without force.
    void setAborter(ExecutorAborter *aborter);
    ExecutorLifecycleHelper *lifecycleHelper();

    bool isProgramEndSeen() const { return m_programEndSeen; }
    // The run this executor feeds; null before its start.
    ControllerExecutionContext *runContext() const;
    // The executor's own shared pointer; null once it is being released.
    SPtr selfPointer();

Q_SIGNALS:
    // For every command made from a line, before it is offered to the queue.
    void cmdCreated(const controller::command::TCommand &command);
    // What becomes of each command that cmdCreated announced, so that a
    // listener follows the lines through one connection per executor, not
    // several per line. A nested executor's are passed on like its
    // cmdCreated.
    void commandSent(const controller::command::TCommand &command);
    void commandAnswered(const controller::command::TCommand &command);
    void commandDone(controller::command::Command *command);

protected:
    // The shared-pointer deleter hook: ends the run.
    void release() override;
    void onEmpty() override;
    // The command of the next line, or null when there is none now.
    virtual controller::command::TCommand nextCommand() = 0;
    virtual void setContext(ControllerExecutionContext *context);
    void doAbort(bool force) override;
    virtual bool canSendNext() const;
    void doStart(ExecutionContext *context) override;
    void onAbort(bool force) override;
    void onCommandSent(const controller::command::TCommand &command) override;
    void onCommandAnswered(const controller::command::TCommand &command) override;
    void onCommandDone(controller::command::Command *command) override;

    void setProgramEndSeen(bool seen) { m_programEndSeen = seen; }
    // Fails the run with error and sends nothing more: the line made and the
    // one waiting in the queue are taken back. What is on the wire stays.
    void stopFeeding(const error::Error &error);
    // Null once the controller is gone.
    controller::ISendQueue *sendQueue() const;

private:
    bool isLine(const controller::command::Command *command) const;
    void onLineAnswered(const controller::command::TCommand &command);
    void checkProgramEnd(const controller::command::TCommand &command);
    // Holds the run at a line refused for the reports' silence; false when
    // this executor does not hold (the run then fails as for any refusal).
    bool holdAt(const controller::command::TCommand &refused);

    bool m_programEndSeen = false;
    bool m_sequential = false;
    bool m_programEndRequired = false;
    bool m_holdsWhenSilent = false;
    controller::ISendQueue *m_sendQueue = nullptr;
    QPointer<ControllerExecutionContext> m_runContext;
    QPointer<controller::Controller> m_controller;
    bool m_busy = false;
    bool m_sendPending = false;
    controller::command::TCommand m_currentCommand;
    // Made after the current one, when a hold put the refused line made
    // again in the current one's place: it goes next.
    controller::command::TCommand m_nextCommand;
    // The commands made from lines and not yet released; other commands of
    // this context (an abort's stop lines, a script's direct lines) are
    // not followed. Few at a time: what fits the controller's buffer.
    std::vector<const controller::command::Command *> m_lines;
    ExecutorLifecycleHelper *m_lifecycleHelper = nullptr;
    std::unique_ptr<QTimer> m_delayTimer;
    ExecutorAborter *m_aborter = nullptr;
};

Q_DECLARE_METATYPE(ProgramExecutor::SPtr)
