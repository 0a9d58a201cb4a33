#pragma once

#include "programexecutor.h"

namespace controller::config {
class Config;
}

// Reads the controller's numbered settings with "$$", repeating a read that
// got no reply, or a reply without a setting, a second later, up to four
// reads. The result is handed over once, by done, when the executor's last
// reference goes: the configuration read, or null when none was. It is a
// child of the executor, so receivers take what they need during the signal.
class ReadConfigExecutor : public ProgramExecutor
{
    Q_OBJECT
public:
    enum State : qint32 { READING = 0, DONE = 1, RETRY_EXCEED = 2 };
    Q_ENUM(State)

    static constexpr int defaultResponseTimeoutMs = 2000;
    static constexpr int defaultRetryDelayMs = 1000;
    static constexpr int maxAttempts = 4;

    explicit ReadConfigExecutor(const controller::command::CommandContext::Ptr &parent = {});
    ~ReadConfigExecutor() override;

    State state() const { return m_state; }
    void setResponseTimeout(int ms) { m_responseTimeoutMs = ms; }
    void setRetryDelay(int ms) { m_retryDelayMs = ms; }

Q_SIGNALS:
    void done(controller::config::Config *config);

protected:
    controller::command::TCommand nextCommand() override;
    void release() override;

private:
    void onConfigReply(controller::command::Command *command);
    void retry();

    State m_state = READING;
    qint32 m_retries = 0;
    bool m_emptyReadReported = false;
    controller::config::Config *m_config = nullptr;
    int m_responseTimeoutMs = defaultResponseTimeoutMs;
    int m_retryDelayMs = defaultRetryDelayMs;
};
