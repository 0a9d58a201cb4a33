#pragma once

#include "controller/command/commandsender.h"

#include <memory>

class IMainExecutor;
class JogContext;
class JogRunStop;

namespace controller {
class CncStatus;
class Controller;
class ISendQueue;
namespace config {
class Config;
}
namespace connection {
class Connection;
}
} // namespace controller

// The sender of jog lines. All of them go in its jog context and in no other,
// so that context holds something exactly while jog lines wait or are
// unanswered, and a jog cancel can take them all out of the queue.
class JogCmdSender : public controller::command::CommandSender
{
public:
    JogCmdSender(controller::Controller *controller, IMainExecutor *executor);
    ~JogCmdSender() override;

    // Online with this station in control, the machine idle or jogging and
    // no run of the main executor.
    bool canJog() const;
    // Online with this station in control, and canJog, a run of the main
    // executor, or a machine that the account says may move, holds its
    // motion or works its tool (MachineAccount::needsStop).
    bool canStop() const;
    bool isJogging() const;
    // Jogging, or a jog released or refused whose end the reports have not
    // shown yet, or one being stopped as a run.
    bool isJogUnderWay() const;

    // "$J=" followed by the text, in the jog context.
    controller::command::TCommand sendJog(const QString &text);
    void sendJogLines(const QStringList &lines);
    // The jog cancel byte, and the jog lines not yet written out of the
    // queue; nothing unless jogging is allowed, so a run is never disturbed.
    // The lines written already are the controller's: each one answered
    // after the cancel is cancelled again.
    void stopJog();
    // The same for a release: the cancel byte waits until no jog line is
    // unanswered, so that none is left in the controller to run after it. A
    // jog the controller turned into a run is stopped as a run.
    void stopJogAfterAnswers();
    // A cancel that waits for answers has not gone out yet.
    bool isCancelPending() const;

    controller::Controller *controller() const { return m_controller; }
    IMainExecutor *executor() const { return m_executor; }
    const controller::command::CommandContext::Ptr &jogContext() const { return m_jogContext; }
    JogContext *jogCancel() const;
    JogRunStop *runStop() const { return m_runStop.get(); }
    controller::config::Config *config() const;
    controller::connection::Connection *connection() const;
    controller::CncStatus *status() const;
    controller::ISendQueue *sendQueue() const;

private:
    void cancel(bool waitForAnswers);

    controller::Controller *m_controller;
    IMainExecutor *m_executor;
    controller::command::CommandContext::Ptr m_jogContext;
    std::unique_ptr<JogRunStop> m_runStop;
};
